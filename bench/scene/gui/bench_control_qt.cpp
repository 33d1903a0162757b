// Qt 5 widgets, the outside reference of bench_control.cpp, in a file of its
// own: Qt's headers are large and bring names of their own, so this file
// includes nothing of the engine, stays out of the unity batches and is the
// only one compiled against Qt (no Q_OBJECT, so no moc).
//
// The trees are the engine benchmark's trees: every layout has margins and
// spacing 0, the widgets are shown once on the offscreen platform (a hidden
// widget defers its resize events, and with them its layout), and a resize is
// `QWidget::resize` of the top followed by `QLayout::activate`, which sets
// every child's geometry before it returns.

#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QWidget>

#include <clocale>
#include <cstdlib>

namespace {

QApplication *qt_app() {
	static int argc = 1;
	static char name[] = "bench_scene";
	static char *argv[] = { name, nullptr };
	static QApplication *app = nullptr;
	if (!app) {
		setenv("QT_QPA_PLATFORM", "offscreen", 1);
		app = new QApplication(argc, argv);
		// QApplication takes the environment's locale; the engine's
		// benchmarks that follow format numbers in the C locale.
		setlocale(LC_ALL, "C");
	}
	return app;
}

struct QtTree {
	QWidget *top = nullptr;
	QWidget *last = nullptr; // the deepest or the last-made widget
};

template <class L>
L *bare_layout(QWidget *p_on) {
	L *l = new L(p_on);
	l->setContentsMargins(0, 0, 0, 0);
	l->setSpacing(0);
	return l;
}

QtTree *shown(QtTree *p_tree, int p_width, int p_height) {
	p_tree->top->resize(p_width, p_height);
	p_tree->top->show();
	qt_app()->processEvents();
	return p_tree;
}

} // namespace

// A chain of p_count widgets, each the only child of the one above through a
// QVBoxLayout; or p_count children of the top each given the top's whole
// rectangle (a QStackedLayout showing all of them), as anchored controls
// filling their parent are.
void *bench_qt_cascade_make(bool p_chain, int p_count) {
	qt_app();
	QtTree *t = new QtTree;
	t->top = new QWidget;
	if (p_chain) {
		QWidget *parent = t->top;
		for (int i = 0; i < p_count; i++) {
			QWidget *w = new QWidget(parent);
			bare_layout<QVBoxLayout>(parent)->addWidget(w);
			parent = w;
		}
		t->last = parent;
	} else {
		QStackedLayout *stack = new QStackedLayout(t->top);
		stack->setContentsMargins(0, 0, 0, 0);
		stack->setStackingMode(QStackedLayout::StackAll);
		for (int i = 0; i < p_count; i++) {
			t->last = new QWidget(t->top);
			stack->addWidget(t->last);
		}
	}
	return shown(t, 800, 600);
}

// A QVBoxLayout of 20 rows, each a QHBoxLayout of 5 expanding widgets of
// minimum size 10x10.
void *bench_qt_nested_boxes_make() {
	qt_app();
	QtTree *t = new QtTree;
	t->top = new QWidget;
	QVBoxLayout *outer = bare_layout<QVBoxLayout>(t->top);
	for (int r = 0; r < 20; r++) {
		QWidget *row = new QWidget(t->top);
		row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
		QHBoxLayout *h = bare_layout<QHBoxLayout>(row);
		for (int c = 0; c < 5; c++) {
			t->last = new QWidget(row);
			t->last->setMinimumSize(10, 10);
			t->last->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
			h->addWidget(t->last);
		}
		outer->addWidget(row);
	}
	return shown(t, 800, 600);
}

// A QGridLayout of p_side x p_side widgets of minimum size 4x4.
void *bench_qt_grid_make(int p_side) {
	qt_app();
	QtTree *t = new QtTree;
	t->top = new QWidget;
	QGridLayout *grid = bare_layout<QGridLayout>(t->top);
	for (int i = 0; i < p_side * p_side; i++) {
		t->last = new QWidget(t->top);
		t->last->setMinimumSize(4, 4);
		grid->addWidget(t->last, i / p_side, i % p_side);
	}
	return shown(t, 800, 600);
}

// p_count 1x1 widgets on a square lattice over 900x900 of a 1000x1000 window,
// as the engine benchmark places its controls.
void *bench_qt_motion_make(int p_count, int p_side) {
	qt_app();
	QtTree *t = new QtTree;
	t->top = new QWidget;
	for (int i = 0; i < p_count; i++) {
		t->last = new QWidget(t->top);
		t->last->setGeometry(int((i % p_side) * (900.0f / p_side)), int((i / p_side) * (900.0f / p_side)), 1, 1);
	}
	return shown(t, 1000, 1000);
}

void bench_qt_resize(void *p_tree, int p_width, int p_height) {
	QtTree *t = static_cast<QtTree *>(p_tree);
	t->top->resize(p_width, p_height);
	t->top->layout()->activate();
}

// The geometry of the deepest or last-made widget, in the top's coordinates.
void bench_qt_last_rect(void *p_tree, int *r_rect) {
	QtTree *t = static_cast<QtTree *>(p_tree);
	const QPoint at = t->last->mapTo(t->top, QPoint(0, 0));
	r_rect[0] = at.x();
	r_rect[1] = at.y();
	r_rect[2] = t->last->width();
	r_rect[3] = t->last->height();
}

// What a pointer moving over the window costs: the child under it is looked
// for, and the move is sent to what was found (the window itself here).
bool bench_qt_motion(void *p_tree, int p_x, int p_y) {
	QtTree *t = static_cast<QtTree *>(p_tree);
	QWidget *under = t->top->childAt(p_x, p_y);
	QWidget *target = under ? under : t->top;
	const QPointF local = target->mapFrom(t->top, QPoint(p_x, p_y));
	QMouseEvent ev(QEvent::MouseMove, local, QPointF(p_x, p_y), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
	QApplication::sendEvent(target, &ev);
	return under != nullptr;
}

void bench_qt_free(void *p_tree) {
	QtTree *t = static_cast<QtTree *>(p_tree);
	delete t->top;
	delete t;
}
