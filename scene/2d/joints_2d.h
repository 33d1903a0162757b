#pragma once

// The 2D joint nodes: each ties two PhysicsBody2D nodes (found through
// node paths relative to the joint) with one server joint. The joint is
// made when the node becomes ready, remade when a path changes in the tree
// and freed when the node leaves the tree; its geometry is taken from the
// joint node's global transform at that moment. Invariant: `joint` is
// valid only while the node is in the tree and the last configuration
// succeeded. The collision exception a configuration adds between the two
// bodies belongs to the bodies and stays.

#include "scene/2d/node_2d.h"

class PhysicsBody2D;

class Joint2D : public Node2D {
	OV_CLASS(Joint2D, Node2D);

	RID joint;
	NodePath a;
	NodePath b;
	float bias = 0;

protected:
	void _update_joint();
	void _notification(int p_what);
	// The body at p_path, or null when there is none or it is no body.
	PhysicsBody2D *_get_body(const NodePath &p_path);
	// Creates the server joint; an empty RID when it cannot.
	virtual RID _configure_joint() = 0;
	static void _bind_methods();

public:
	void set_node_a(const NodePath &p_node_a);
	NodePath get_node_a() const { return a; }
	void set_node_b(const NodePath &p_node_b);
	NodePath get_node_b() const { return b; }
	void set_bias(float p_bias);
	float get_bias() const { return bias; }

	RID get_joint() const { return joint; }
};

class PinJoint2D : public Joint2D {
	OV_CLASS(PinJoint2D, Joint2D);

protected:
	void _notification(int p_what);
	RID _configure_joint() override;
	static void _bind_methods() {}
};

class GrooveJoint2D : public Joint2D {
	OV_CLASS(GrooveJoint2D, Joint2D);

	float length = 50;
	float initial_offset = 25;

protected:
	void _notification(int p_what);
	RID _configure_joint() override;
	static void _bind_methods();

public:
	void set_length(float p_length);
	float get_length() const { return length; }
	void set_initial_offset(float p_initial_offset);
	float get_initial_offset() const { return initial_offset; }
};

class DampedSpringJoint2D : public Joint2D {
	OV_CLASS(DampedSpringJoint2D, Joint2D);

	float stiffness = 20;
	float damping = 1;
	float rest_length = 0; // 0: the server keeps the distance between the anchors
	float length = 50;

protected:
	void _notification(int p_what);
	RID _configure_joint() override;
	static void _bind_methods();

public:
	void set_length(float p_length);
	float get_length() const { return length; }
	void set_rest_length(float p_rest_length);
	float get_rest_length() const { return rest_length; }
	void set_stiffness(float p_stiffness);
	float get_stiffness() const { return stiffness; }
	void set_damping(float p_damping);
	float get_damping() const { return damping; }
};
