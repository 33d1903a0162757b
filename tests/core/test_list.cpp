#include "core/list.h"
#include "core/self_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/core_test_support.h"

namespace {

template <class T>
std::vector<T> to_vector(const List<T> &p_list) {
	std::vector<T> out;
	for (const typename List<T>::Element *E = p_list.front(); E; E = E->next()) {
		out.push_back(E->get());
	}
	return out;
}

// Walks the list backwards too, so a broken prev link shows up.
template <class T>
std::vector<T> to_vector_backwards(const List<T> &p_list) {
	std::vector<T> out;
	for (const typename List<T>::Element *E = p_list.back(); E; E = E->prev()) {
		out.insert(out.begin(), E->get());
	}
	return out;
}

// Counts live instances, to show that erase and clear destroy values and
// that sort_custom never copies one.
struct Tracked {
	static int live;
	static int copies;
	int v = 0;
	Tracked() { live++; }
	Tracked(int p_v)
	    : v(p_v) { live++; }
	Tracked(const Tracked &p_o)
	    : v(p_o.v) {
		live++;
		copies++;
	}
	Tracked &operator=(const Tracked &p_o) {
		v = p_o.v;
		copies++;
		return *this;
	}
	~Tracked() { live--; }
	bool operator<(const Tracked &p_o) const { return v < p_o.v; }
};
int Tracked::live = 0;
int Tracked::copies = 0;

struct Greater {
	bool operator()(int a, int b) const { return a > b; }
};

} // namespace

TEST(List, PushPopAndHeaderLifetime) {
	List<int> l;
	EXPECT_EQ(l.size(), 0);
	EXPECT_TRUE(l.empty());
	EXPECT_EQ(l.front(), nullptr);
	EXPECT_EQ(l.back(), nullptr);

	l.push_back(2);
	l.push_back(3);
	l.push_front(1);
	EXPECT_EQ(to_vector(l), (std::vector<int>{ 1, 2, 3 }));
	EXPECT_EQ(to_vector_backwards(l), (std::vector<int>{ 1, 2, 3 }));
	EXPECT_EQ(l.size(), 3);

	l.pop_back();
	l.pop_front();
	EXPECT_EQ(to_vector(l), (std::vector<int>{ 2 }));

	// Erasing the only element drops the header; a later push makes a new one.
	EXPECT_TRUE(l.erase(l.front()));
	EXPECT_EQ(l.size(), 0);
	EXPECT_EQ(l.front(), nullptr);
	List<int>::Element *e = l.push_back(7);
	EXPECT_EQ(l.front(), e);
	EXPECT_EQ(l.back(), e);
	EXPECT_EQ(e->prev(), nullptr);
	EXPECT_EQ(e->next(), nullptr);
}

TEST(List, PopOnEmptyListIsSilent) {
	ErrorCapture errors;
	List<int> l;
	l.pop_back();
	l.pop_front();
	l.clear();
	EXPECT_EQ(errors.count(), 0u);
	EXPECT_EQ(l.size(), 0);
}

TEST(List, EraseRefusesNullAndForeignElements) {
	List<int> a;
	List<int> b;
	a.push_back(1);
	a.push_back(2);
	List<int>::Element *foreign = b.push_back(9);

	ErrorCapture errors;
	EXPECT_FALSE(a.erase(foreign));
	EXPECT_FALSE(a.erase((const List<int>::Element *)nullptr));
	ASSERT_EQ(errors.count(), 2u);
	EXPECT_EQ(errors.texts()[0], "Condition ' p_I->data!=this ' is true. returned: false");
	EXPECT_EQ(errors.texts()[1], "Condition ' !p_I ' is true. returned: false");
	EXPECT_EQ(errors.get()[0].function, "erase");
	EXPECT_EQ(to_vector(a), (std::vector<int>{ 1, 2 }));
	EXPECT_EQ(to_vector(b), (std::vector<int>{ 9 }));

	// An empty list has no header and refuses silently.
	List<int> empty;
	errors.clear();
	EXPECT_FALSE(empty.erase(foreign));
	EXPECT_EQ(errors.count(), 0u);
}

TEST(List, EraseEachPosition) {
	struct Case {
		int erase_index;
		std::vector<int> expected;
	};
	const Case cases[] = {
		{ 0, { 2, 3, 4 } },
		{ 1, { 1, 3, 4 } },
		{ 3, { 1, 2, 3 } },
	};
	for (const Case &c : cases) {
		List<int> l;
		std::vector<List<int>::Element *> elems;
		for (int i = 1; i <= 4; i++) {
			elems.push_back(l.push_back(i));
		}
		EXPECT_TRUE(l.erase(elems[c.erase_index]));
		EXPECT_EQ(to_vector(l), c.expected) << "erase " << c.erase_index;
		EXPECT_EQ(to_vector_backwards(l), c.expected) << "erase " << c.erase_index;
		EXPECT_EQ(l.size(), 3);
	}
}

TEST(List, IndexOperatorReportsOutOfRange) {
	List<int> l;
	l.push_back(10);
	l.push_back(20);
	EXPECT_EQ(l[1], 20);
	l[0] = 11;
	EXPECT_EQ(l[0], 11);

	ErrorCapture errors;
	for (int idx : { -1, 2 }) {
		int &v = l[idx];
		v = 99; // lands in the dummy, not in the list
	}
	const List<int> &cl = l;
	EXPECT_EQ(cl[5], 0);
	ASSERT_EQ(errors.count(), 3u);
	for (const std::string &t : errors.texts()) {
		EXPECT_EQ(t, "Condition ' p_index<0 || p_index>=size() ' is true. returned: aux");
	}
	EXPECT_EQ(errors.get()[0].function, "operator[]");
	EXPECT_EQ(to_vector(l), (std::vector<int>{ 11, 20 }));

	// The empty list has no element to walk to.
	List<int> empty;
	errors.clear();
	EXPECT_EQ(empty[0], 0);
	EXPECT_EQ(errors.count(), 1u);
}

TEST(List, CopyIsDeep) {
	List<std::string> a;
	a.push_back("x");
	a.push_back("y");
	List<std::string> b = a;
	b.front()->get() = "changed";
	b.push_back("z");
	EXPECT_EQ(to_vector(a), (std::vector<std::string>{ "x", "y" }));
	EXPECT_EQ(to_vector(b), (std::vector<std::string>{ "changed", "y", "z" }));

	a = b;
	EXPECT_EQ(to_vector(a), (std::vector<std::string>{ "changed", "y", "z" }));
	a = a;
	EXPECT_EQ(a.size(), 3);
	List<std::string> empty;
	a = empty;
	EXPECT_EQ(a.size(), 0);
	EXPECT_EQ(a.front(), nullptr);
}

TEST(List, MovesAndInserts) {
	List<int> l;
	List<int>::Element *e1 = l.push_back(1);
	List<int>::Element *e2 = l.push_back(2);
	List<int>::Element *e3 = l.push_back(3);

	l.move_to_front(e3);
	EXPECT_EQ(to_vector(l), (std::vector<int>{ 3, 1, 2 }));
	EXPECT_EQ(l.back(), e2);
	l.move_to_front(e3); // already first
	l.move_to_back(e3);
	EXPECT_EQ(to_vector(l), (std::vector<int>{ 1, 2, 3 }));
	EXPECT_EQ(to_vector_backwards(l), (std::vector<int>{ 1, 2, 3 }));

	l.insert_after(e1, 15);
	l.insert_before(e1, 0);
	l.insert_after(e3, 4);
	EXPECT_EQ(to_vector(l), (std::vector<int>{ 0, 1, 15, 2, 3, 4 }));
	EXPECT_EQ(to_vector_backwards(l), (std::vector<int>{ 0, 1, 15, 2, 3, 4 }));

	l.invert();
	EXPECT_EQ(to_vector(l), (std::vector<int>{ 4, 3, 2, 15, 1, 0 }));
	EXPECT_EQ(to_vector_backwards(l), (std::vector<int>{ 4, 3, 2, 15, 1, 0 }));

	EXPECT_EQ(l.find(15)->get(), 15);
	EXPECT_EQ(l.find(99), nullptr);
	EXPECT_TRUE(l.erase(15));
	EXPECT_FALSE(l.erase(15));
	EXPECT_EQ(l.size(), 5);

	List<int> other;
	List<int>::Element *foreign = other.push_back(5);
	ErrorCapture errors;
	l.move_to_front(foreign);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.texts()[0], "Condition ' p_I->data!=_data ' is true.");
	EXPECT_EQ(errors.get()[0].function, "move_to_front");
	EXPECT_EQ(to_vector(other), (std::vector<int>{ 5 }));
}

TEST(List, SortCustomKeepsElementsAndAddresses) {
	// 0, 1 and 2 elements, and sizes past the insertion threshold of 16.
	for (int n : { 0, 1, 2, 16, 17, 100 }) {
		Tracked::live = 0;
		{
			List<Tracked> l;
			std::vector<const List<Tracked>::Element *> addr(n);
			for (int i = 0; i < n; i++) {
				int v = (i * 37) % 101;
				l.push_back(Tracked(v));
			}
			std::vector<std::pair<int, const void *>> before;
			for (const List<Tracked>::Element *E = l.front(); E; E = E->next()) {
				before.push_back({ E->get().v, E });
			}
			Tracked::copies = 0;
			l.sort();
			EXPECT_EQ(Tracked::copies, 0) << "n=" << n;
			EXPECT_EQ(l.size(), n);

			std::sort(before.begin(), before.end());
			int i = 0;
			const List<Tracked>::Element *prev = nullptr;
			for (const List<Tracked>::Element *E = l.front(); E; E = E->next(), i++) {
				EXPECT_EQ(E->get().v, before[i].first) << "n=" << n;
				EXPECT_EQ(E->prev(), prev);
				prev = E;
			}
			EXPECT_EQ(l.back(), prev);
			EXPECT_EQ(i, n);
			// Values are unique, so each value's element keeps its address.
			for (const auto &p : before) {
				bool found = false;
				for (const List<Tracked>::Element *E = l.front(); E; E = E->next()) {
					if (E == p.second) {
						found = E->get().v == p.first;
					}
				}
				EXPECT_TRUE(found);
			}
		}
		EXPECT_EQ(Tracked::live, 0);
	}

	List<int> d;
	for (int v : { 3, 1, 4, 1, 5, 9, 2, 6 }) {
		d.push_back(v);
	}
	d.sort_custom<Greater>();
	EXPECT_EQ(to_vector(d), (std::vector<int>{ 9, 6, 5, 4, 3, 2, 1, 1 }));
}

TEST(List, ClearAndDestructorReleaseValues) {
	Tracked::live = 0;
	{
		List<Tracked> l;
		for (int i = 0; i < 10; i++) {
			l.push_back(Tracked(i));
		}
		EXPECT_EQ(Tracked::live, 10);
		l.clear();
		EXPECT_EQ(Tracked::live, 0);
		EXPECT_EQ(l.front(), nullptr);
		l.push_back(Tracked(1));
	}
	EXPECT_EQ(Tracked::live, 0);
}

namespace {
struct Body {
	int id;
	SelfList<Body> link;
	explicit Body(int p_id)
	    : id(p_id), link(this) {}
};

std::vector<int> ids(SelfList<Body>::List &p_list) {
	std::vector<int> out;
	for (SelfList<Body> *s = p_list.first(); s; s = s->next()) {
		out.push_back(s->self()->id);
	}
	return out;
}
} // namespace

TEST(SelfList, AddRemoveAndMisuse) {
	SelfList<Body>::List list;
	Body a(1), b(2), c(3);
	list.add(&a.link);
	list.add(&b.link);
	list.add(&c.link);
	EXPECT_EQ(ids(list), (std::vector<int>{ 3, 2, 1 }));
	EXPECT_TRUE(b.link.in_list());
	EXPECT_EQ(b.link.prev()->self(), &c);

	ErrorCapture errors;
	list.add(&b.link);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.texts()[0], "Condition ' p_elem->_root ' is true.");
	EXPECT_EQ(errors.get()[0].function, "add");
	EXPECT_EQ(ids(list), (std::vector<int>{ 3, 2, 1 }));

	SelfList<Body>::List other;
	errors.clear();
	other.remove(&a.link);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.texts()[0], "Condition ' p_elem->_root!=this ' is true.");
	EXPECT_EQ(errors.get()[0].function, "remove");

	// Removing the first, a middle and the last member.
	list.remove(&c.link);
	EXPECT_EQ(ids(list), (std::vector<int>{ 2, 1 }));
	EXPECT_FALSE(c.link.in_list());
	EXPECT_EQ(c.link.next(), nullptr);
	list.add(&c.link);
	list.remove(&b.link);
	EXPECT_EQ(ids(list), (std::vector<int>{ 3, 1 }));
	list.remove(&a.link);
	EXPECT_EQ(ids(list), (std::vector<int>{ 3 }));
	list.remove(&c.link);
	EXPECT_EQ(list.first(), nullptr);
}

TEST(SelfList, MemberLeavesItsListWhenDestroyed) {
	SelfList<Body>::List list;
	Body a(1);
	{
		Body b(2);
		list.add(&a.link);
		list.add(&b.link);
	}
	EXPECT_EQ(ids(list), (std::vector<int>{ 1 }));
	list.remove(&a.link);
}

TEST(SelfList, DestroyingNonEmptyListReports) {
	Body a(1);
	ErrorCapture errors;
	alignas(SelfList<Body>::List) unsigned char storage[sizeof(SelfList<Body>::List)];
	SelfList<Body>::List *list = new (storage) SelfList<Body>::List;
	list->add(&a.link);
	list->~List();
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.texts()[0], "Condition ' _first!=__null ' is true.");
	EXPECT_EQ(errors.get()[0].function, "~List");
	// The member still names that address as its list: a fresh list there
	// lets it leave cleanly before its own destructor runs.
	list = new (storage) SelfList<Body>::List;
	list->remove(&a.link);
	EXPECT_FALSE(a.link.in_list());
	list->~List();
}

TEST(List, AllocationFailures) {
	TestMemoryPool *pool = TestMemoryPool::get();
	ErrorCapture errors;

	// No header, then no element: nothing is added and no header is left.
	List<int> l;
	for (int fail_at : { 0, 1 }) {
		pool->fail_from(fail_at);
		EXPECT_EQ(l.push_back(1), nullptr);
		EXPECT_EQ(l.push_front(1), nullptr);
		pool->allow_all();
		EXPECT_EQ(l.size(), 0);
		EXPECT_EQ(l.front(), nullptr);
	}

	// sort_custom without its pointer array leaves the list as it was.
	for (int v : { 3, 1, 2 }) {
		l.push_back(v);
	}
	pool->fail_from(0);
	l.sort();
	pool->allow_all();
	EXPECT_EQ(to_vector(l), (std::vector<int>{ 3, 1, 2 }));
	EXPECT_EQ(to_vector_backwards(l), (std::vector<int>{ 3, 1, 2 }));
}
