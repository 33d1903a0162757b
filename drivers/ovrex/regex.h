#pragma once

// RegEx: a compiled pattern of the engine's regular-expression engine for
// scripts. `compile`, then `find`, then read the captures of the last
// successful search.

#include "core/reference.h"
#include "core/ustring.h"
#include "core/vector.h"
#include "drivers/ovrex/ovrex.h"

class RegEx : public Reference {
	OV_CLASS(RegEx, Reference);

	mutable String subject;
	mutable Vector<ovrex_result> captures;
	ovrex exp;

protected:
	static void _bind_methods();
	DVector<String> _bind_get_captures() const;

public:
	void clear();
	Error compile(const String &p_pattern);
	// The start of the leftmost match in p_text between p_start and p_end (an
	// end below the start: the text's end), or -1.
	int find(const String &p_text, int p_start = 0, int p_end = -1) const;
	bool is_valid() const;
	int get_capture_count() const;
	String get_capture(int p_idx) const;

	RegEx();
	RegEx(const String &p_pattern);
	~RegEx();
};
