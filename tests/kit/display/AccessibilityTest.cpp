// Kit windows as assistive technology reads them through Qt's accessibility: the views the kit
// draws with the role and name they were given (or the text they drew), native widgets named by
// their labels or by the kit, changes followed; and the keyboard focus: the kit's focus view has
// it, a window of controls starts at its first control and Tab goes through the controls.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QWidget>
#include <string>
#include <vector>

#include "../interface/Recording.h"
#include "Button.h"
#include "HeadlessApp.h"
#include "QtProbe.h"
#include "QtRun.h"
#include "RadioButton.h"
#include "ScrollBar.h"
#include "TextControl.h"
#include "View.h"
#include "Window.h"

using pictra_test::HeadlessApp;

namespace
{

// A view that draws one line of text, as a status bar does.
class TextView : public BView
{
public:
	TextView(BRect frame, const char* name) : BView(frame, name, B_FOLLOW_NONE, B_WILL_DRAW) {}
	void Draw(BRect) override
	{
		DrawString(first.c_str(), BPoint(3, 11));
		if (!second.empty())
			DrawString(second.c_str(), BPoint(60, 11));
	}
	std::string first;
	std::string second;
};

// One child of a window's content as assistive technology reads it.
struct Element {
	QAccessible::Role role = QAccessible::NoRole;
	std::string name;
	std::string description;
	bool invisible = false;
	bool focused = false;
	bool image = false; // offers the image interface
};

QWidget* TopLevel(const char* title)
{
	for (QWidget* widget : QApplication::topLevelWidgets())
		if (widget->windowTitle() == QString::fromUtf8(title))
			return widget;
	return nullptr;
}

// The content's children (the window's one child), in order. Display thread.
std::vector<Element> Read(const char* title)
{
	std::vector<Element> elements;
	kit::qt_probe::OnMain([&] {
		QWidget* window = TopLevel(title);
		QAccessibleInterface* top =
		    window ? QAccessible::queryAccessibleInterface(window) : nullptr;
		QAccessibleInterface* content = top && top->childCount() > 0 ? top->child(0) : nullptr;
		if (content == nullptr)
			return;
		for (int i = 0; i < content->childCount(); i++) {
			QAccessibleInterface* child = content->child(i);
			Element e;
			e.role = child->role();
			e.name = child->text(QAccessible::Name).toStdString();
			e.description = child->text(QAccessible::Description).toStdString();
			e.invisible = child->state().invisible;
			e.focused = child->state().focused;
			e.image = child->interface_cast(QAccessible::ImageInterface) != nullptr;
			// Each child knows where it is.
			if (child->parent() != content || content->indexOfChild(child) != i)
				e.role = QAccessible::NoRole;
			elements.push_back(e);
		}
	});
	return elements;
}

constexpr const char* kDocument = "Accessible Document";
constexpr const char* kDialog = "Accessible Dialog";

} // namespace

TEST(Accessibility, DrawnViewsAndControlsHaveTheirRolesAndNames)
{
	SKIP_QT_PAINTING_UNDER_TSAN();
	pictra_test::RunOnQt([](BApplication*, DisplayServer*) {
		Record record;
		auto* window = new RecordingWindow(&record, BRect(40, 40, 339, 239));
		window->SetTitle(kDocument);
		auto* image = new BView(BRect(0, 0, 199, 149), "image_view", B_FOLLOW_NONE, B_WILL_DRAW);
		image->SetAccessibleRole(B_ACCESSIBLE_IMAGE);
		image->SetAccessibleName("a.png, 64 \xC3\x97 48");
		image->SetAccessibleDescription("/pictures/a.png, PNG image");
		window->AddChild(image);
		auto* plain = new BView(BRect(200, 0, 299, 20), "plain", B_FOLLOW_NONE, B_WILL_DRAW);
		window->AddChild(plain); // neither role, name nor text: not presented
		auto* status = new TextView(BRect(0, 150, 99, 164), "status_view");
		status->first = "PNG image";
		window->AddChild(status);
		window->AddChild(
		    new BScrollBar(BRect(100, 150, 299, 164), "hscroll", image, 0, 100, B_HORIZONTAL));
		auto* named =
		    new BScrollBar(BRect(200, 21, 214, 149), "vscroll", image, 0, 100, B_VERTICAL);
		named->SetAccessibleName("Rows");
		window->AddChild(named);
		window->AddChild(
		    new BButton(BRect(220, 30, 290, 50), "print", "Print", new BMessage('prnt')));
		window->AddChild(
		    new BTextControl(BRect(220, 60, 290, 80), "width", "Width", "", new BMessage('wdth')));
		image->MakeFocus(true);
		window->Show();
		HeadlessApp::Settle(window);

		std::vector<Element> elements;
		ASSERT_TRUE(pictra_test::Eventually([&] {
			elements = Read(kDocument);
			return elements.size() == 6;
		})) << elements.size();
		// In the kit's view order: the picture, the text the status view drew, the controls.
		const Element& picture = elements[0];
		EXPECT_EQ(picture.role, QAccessible::Graphic);
		EXPECT_EQ(picture.name, "a.png, 64 \xC3\x97 48");
		EXPECT_EQ(picture.description, "/pictures/a.png, PNG image");
		EXPECT_TRUE(picture.image);
		EXPECT_EQ(elements[1].role, QAccessible::StaticText);
		EXPECT_EQ(elements[1].name, "PNG image");
		EXPECT_EQ(elements[2].role, QAccessible::ScrollBar);
		EXPECT_EQ(elements[2].name, "Horizontal scroll bar");
		EXPECT_EQ(elements[3].role, QAccessible::ScrollBar);
		EXPECT_EQ(elements[3].name, "Rows");
		EXPECT_EQ(elements[4].role, QAccessible::Button);
		EXPECT_EQ(elements[4].name, "Print");
		// The text field is in its box, named by its label.
		EXPECT_EQ(elements[5].name, "");
		kit::qt_probe::OnMain([] {
			auto* field = TopLevel(kDocument)->findChild<QLineEdit*>();
			QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(field);
			EXPECT_EQ(iface->role(), QAccessible::EditableText);
			EXPECT_EQ(iface->text(QAccessible::Name).toStdString(), "Width");
			// Where the picture is, assistive technology finds it.
			QWidget* top = TopLevel(kDocument);
			QAccessibleInterface* content = QAccessible::queryAccessibleInterface(top)->child(0);
			const QPoint inside = top->mapToGlobal(QPoint(100, 70));
			QAccessibleInterface* at = content->childAt(inside.x(), inside.y());
			ASSERT_NE(at, nullptr);
			EXPECT_EQ(at->role(), QAccessible::Graphic);
		});

		// Changes follow: a new name, new text drawn, a view hidden.
		ASSERT_TRUE(window->Lock());
		image->SetAccessibleName("b.png, 10 \xC3\x97 10");
		status->first = "GIF image";
		status->second = "page 2";
		status->Invalidate();
		plain->SetAccessibleName("Plain");
		image->Hide();
		window->Unlock();
		EXPECT_TRUE(pictra_test::Eventually([&] {
			elements = Read(kDocument);
			return elements.size() == 7 && elements[0].name == "b.png, 10 \xC3\x97 10" &&
			       elements[0].invisible && elements[1].role == QAccessible::Pane &&
			       elements[1].name == "Plain" && elements[2].name == "GIF image page 2";
		}));
		window->Lock();
		window->Quit();
	});
}

TEST(Accessibility, TheKeyboardFocusGoesToTheKitsFocusViewAndThroughEveryControl)
{
	SKIP_QT_PAINTING_UNDER_TSAN();
	pictra_test::RunOnQt([](BApplication*, DisplayServer*) {
		// A window of controls only: it starts at its first control, Tab goes through them all
		// and back, never to the empty content.
		Record record;
		auto* dialog = new RecordingWindow(&record, BRect(40, 40, 339, 239));
		dialog->SetTitle(kDialog);
		dialog->AddChild(
		    new BRadioButton(BRect(5, 5, 100, 25), "fit", "Fit", new BMessage('fit ')));
		auto* field =
		    new BTextControl(BRect(5, 30, 150, 50), "zoom", "Zoom", "", new BMessage('zoom'));
		dialog->AddChild(field);
		dialog->AddChild(new BButton(BRect(5, 60, 100, 80), "ok", "OK", new BMessage('ok  ')));
		dialog->Show();
		HeadlessApp::Settle(dialog);
		auto focusName = [] {
			std::string name;
			kit::qt_probe::OnMain([&name] {
				QWidget* top = TopLevel(kDialog);
				QWidget* focus = top != nullptr ? top->focusWidget() : nullptr;
				if (focus != nullptr)
					name = focus->metaObject()->className();
			});
			return name;
		};
		ASSERT_TRUE(pictra_test::Eventually([&] { return focusName() == "QRadioButton"; }))
		    << focusName();
		std::vector<std::string> visited;
		for (int i = 0; i < 3; i++) {
			kit::qt_probe::OnMain([] {
				QWidget* focus = TopLevel(kDialog)->focusWidget();
				QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
				QApplication::sendEvent(focus, &tab);
			});
			visited.push_back(focusName());
		}
		EXPECT_EQ(visited, (std::vector<std::string>{"QLineEdit", "QPushButton", "QRadioButton"}));

		// The kit moves the focus to a control: the keys go there.
		ASSERT_TRUE(dialog->Lock());
		field->MakeFocus(true);
		dialog->Unlock();
		HeadlessApp::Settle(dialog); // the window tells the display after a message
		EXPECT_TRUE(pictra_test::Eventually([&] { return focusName() == "QLineEdit"; }));
		dialog->Lock();
		dialog->Quit();

		// A window with a drawn view that has the kit's focus: the content takes the keys, and
		// assistive technology hears that the view has them.
		auto* document = new RecordingWindow(&record, BRect(40, 40, 339, 239));
		document->SetTitle(kDocument);
		auto* image = new BView(BRect(0, 0, 199, 149), "image_view", B_FOLLOW_NONE, B_WILL_DRAW);
		image->SetAccessibleRole(B_ACCESSIBLE_IMAGE);
		document->AddChild(image);
		document->AddChild(
		    new BButton(BRect(220, 30, 290, 50), "b", "Other", new BMessage('b   ')));
		image->MakeFocus(true);
		document->Show();
		HeadlessApp::Settle(document);
		kit::qt_probe::OnMain([] { TopLevel(kDocument)->activateWindow(); });
		EXPECT_TRUE(pictra_test::Eventually([] {
			std::vector<Element> elements = Read(kDocument);
			return !elements.empty() && elements[0].focused;
		}));
		kit::qt_probe::OnMain([] {
			QWidget* top = TopLevel(kDocument);
			EXPECT_EQ(top->focusWidget(), top->childAt(10, 10));
			QAccessibleInterface* content = QAccessible::queryAccessibleInterface(top)->child(0);
			QAccessibleInterface* focused = content->focusChild();
			ASSERT_NE(focused, nullptr);
			EXPECT_EQ(focused->role(), QAccessible::Graphic);
		});
		document->Lock();
		document->Quit();
	});
}
