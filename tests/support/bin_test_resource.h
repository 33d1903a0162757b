#pragma once

// A resource whose stored properties are whatever the test sets, listed in
// the order they were first set: enough to save and load every value kind.
// BinTestResource::setup registers it and puts the binary format loader and
// saver in the registries, alone or, with p_xml, followed by the XML ones as
// start-up orders them; teardown takes them out again. Free of the test
// framework, so fuzz targets and benchmarks use it too.

#include "core/io/resource_format_binary.h"
#include "core/io/resource_format_xml.h"
#include "core/object_type_db.h"
#include "core/resource.h"

class BinTestResource : public Resource {
	OV_CLASS(BinTestResource, Resource);

	Vector<StringName> order;
	Map<StringName, Variant> values;

protected:
	bool _set(const StringName &p_name, const Variant &p_value) {
		if (!values.has(p_name))
			order.push_back(p_name);
		values[p_name] = p_value;
		return true;
	}
	bool _get(const StringName &p_name, Variant &r_ret) const {
		if (!values.has(p_name))
			return false;
		r_ret = values[p_name];
		return true;
	}
	void _get_property_list(List<PropertyInfo> *p_list) const {
		for (int i = 0; i < order.size(); i++)
			p_list->push_back(PropertyInfo(values[order[i]].get_type(), order[i]));
	}

public:
	static void setup(bool p_xml = false) {
		if (!ObjectTypeDB::type_exists("Resource"))
			ObjectTypeDB::register_type<Resource>();
		if (!ObjectTypeDB::type_exists("ResourceImportMetadata"))
			ObjectTypeDB::register_type<ResourceImportMetadata>();
		if (!ObjectTypeDB::type_exists("BinTestResource"))
			ObjectTypeDB::register_type<BinTestResource>();
		static ResourceFormatLoaderBinary loader;
		static ResourceFormatSaverBinary saver;
		ResourceLoader::remove_all_resource_format_loaders();
		ResourceSaver::remove_all_resource_format_savers();
		ResourceLoader::add_resource_format_loader(&loader);
		ResourceSaver::add_resource_format_saver(&saver);
		ResourceFormatSaverBinary::singleton = &saver;
		if (p_xml) {
			static ResourceFormatLoaderXML xml_loader;
			static ResourceFormatSaverXML xml_saver;
			ResourceLoader::add_resource_format_loader(&xml_loader);
			ResourceSaver::add_resource_format_saver(&xml_saver);
			ResourceFormatSaverXML::singleton = &xml_saver;
		}
	}
	static void teardown() {
		ResourceLoader::remove_all_resource_format_loaders();
		ResourceSaver::remove_all_resource_format_savers();
	}
};
