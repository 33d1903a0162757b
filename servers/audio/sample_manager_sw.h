#pragma once

// Keeper of the sample data the software mixer plays.
//
// Null implementation: it holds no samples yet; the real manager (sample
// creation, formats, loops) replaces it. `SampleManagerMallocSW` is the one
// that keeps its data in ordinary memory.

class SampleManagerSW {
public:
	SampleManagerSW() {}
	virtual ~SampleManagerSW() {}
};

class SampleManagerMallocSW : public SampleManagerSW {
public:
	SampleManagerMallocSW() {}
};
