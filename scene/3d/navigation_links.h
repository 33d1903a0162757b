#ifndef ORVANE_SCENE_3D_NAVIGATION_LINKS_H
#define ORVANE_SCENE_3D_NAVIGATION_LINKS_H

// Joining and releasing one polygon edge in a navigation graph's connection
// map, shared by Navigation (3D) and Navigation2D, whose records differ only
// in their vertex types. See the invariants at the top of navigation.h.

#include "core/map.h"

// Edge j of polygon p, whose edge key is p_key, enters the map: it becomes the
// key's `first`, or its `second` (joined to `first`), or waits in `pending`.
template <class Pending, class K, class Conn, class P>
void navigation_join_edge(Map<K, Conn> &p_map, const K &p_key, P *p, int j) {
	typename Map<K, Conn>::Element *C = p_map.find(p_key);
	typename P::Edge &edge = p->edges.ptr()[j];
	if (!C) {
		Conn c;
		c.first = p;
		c.first_edge = j;
		p_map.insert(p_key, c);
	} else if (!C->get().second) {
		auto &c = C->get();
		c.second = p;
		c.second_edge = j;
		typename P::Edge &fe = c.first->edges.ptr()[c.first_edge];
		fe.connected = p;
		fe.connected_edge = j;
		edge.connected = c.first;
		edge.connected_edge = c.first_edge;
	} else {
		Pending pending;
		pending.polygon = p;
		pending.edge = j;
		edge.pending_element = C->get().pending.push_back(pending);
	}
}

// Edge j of polygon p leaves the entry C: a waiting edge just leaves the
// pending list; a joined one frees its place for the oldest waiting edge
// (`first` moves to the survivor); the only edge erases the entry.
template <class K, class Conn, class P>
void navigation_release_edge(Map<K, Conn> &p_map, typename Map<K, Conn>::Element *C, P *p, int j) {
	auto &c = C->get();
	typename P::Edge &edge = p->edges.ptr()[j];
	if (edge.pending_element) {
		c.pending.erase(edge.pending_element);
		edge.pending_element = nullptr;
	} else if (c.second) {
		typename P::Edge &se = c.second->edges.ptr()[c.second_edge];
		se.connected = nullptr;
		se.connected_edge = -1;
		typename P::Edge &fe = c.first->edges.ptr()[c.first_edge];
		fe.connected = nullptr;
		fe.connected_edge = -1;
		if (c.first == p) {
			c.first = c.second;
			c.first_edge = c.second_edge;
		}
		c.second = nullptr;
		c.second_edge = -1;
		if (c.pending.size()) {
			const auto cp = c.pending.front()->get();
			c.pending.pop_front();
			c.second = cp.polygon;
			c.second_edge = cp.edge;
			typename P::Edge &nfe = c.first->edges.ptr()[c.first_edge];
			nfe.connected = cp.polygon;
			nfe.connected_edge = cp.edge;
			typename P::Edge &ne = cp.polygon->edges.ptr()[cp.edge];
			ne.connected = c.first;
			ne.connected_edge = c.first_edge;
			ne.pending_element = nullptr;
		}
	} else {
		p_map.erase(C);
	}
}

#endif // ORVANE_SCENE_3D_NAVIGATION_LINKS_H
