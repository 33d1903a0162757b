#pragma once

// Counts the "changed" signals of one resource for as long as it lives.

#include "core/object_type_db.h"
#include "core/resource.h"

class ChangedCounter : public Object {
	OV_CLASS(ChangedCounter, Object);

public:
	int count = 0;
	void bump() { count++; }
	static void _bind_methods() { ObjectTypeDB::bind_method(_MD("bump"), &ChangedCounter::bump); }

	explicit ChangedCounter(Resource *p_resource) {
		if (!ObjectTypeDB::type_exists("ChangedCounter"))
			ObjectTypeDB::register_type<ChangedCounter>();
		p_resource->connect("changed", this, "bump");
	}
	ChangedCounter() {}
};
