// The render view's 2D layer keeps its widgets in drawing order: by layer, and a new widget of
// a layer already present right after that layer's first widget.
#include "render/UserInterface.h"
#include "render/UserInterfaceWidget.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class Plain : public UserInterface::Widget
{
public:
    explicit Plain(char name, int id = 0) : Widget(nullptr, 1.0f, 0.0f), name(name), id(id) {}
    Rect getRect() override { return Rect(); }
    intvec2d getSize() override { return intvec2d(); }
    char name;
    int id;
};

// The names along the list, checked against the widgets' own nodes and the backward links.
std::string order(const UserInterface& ui)
{
    std::string names;
    const UserInterface::WidgetNode* previous = nullptr;
    for (const UserInterface::WidgetNode* node = ui.firstWidgetNode(); node; node = node->next) {
        EXPECT_EQ(node, node->element->listNode) << "a widget's node is the one in the list";
        EXPECT_EQ(previous, node->previous);
        previous = node;
        names += static_cast<const Plain*>(node->element)->name;
    }
    EXPECT_EQ(previous, ui.widgets.getTail());
    EXPECT_EQ(int(names.size()), *ui.widgets.getCountRef());
    return names;
}

} // namespace

TEST(WidgetList, WidgetsLieInLayerOrderAsInserted)
{
    const struct
    {
        std::vector<int> layers; // of widgets a, b, c, ... in the order they are inserted
        const char* expected;
        const char* bAgain; // after b was taken out and put in again
    } cases[] = {
        {{0, 0, 0, 0}, "adcb", "abdc"},
        {{5, 1, 3, 9, 3, 0, 5, 9, 7}, "fbceagidh", "fbceagidh"},
        {{2, 2, 1, 1, 3}, "cdabe", "cdabe"},
    };
    for (const auto& c : cases) {
        UserInterface ui(nullptr);
        std::vector<std::unique_ptr<Plain>> widgets;
        for (size_t i = 0; i < c.layers.size(); ++i) {
            widgets.emplace_back(new Plain(char('a' + i)));
            widgets.back()->layer = c.layers[i];
            ui.insertWidget(widgets.back().get());
        }
        EXPECT_EQ(c.expected, order(ui)) << "case " << c.expected;
        // Taken out and put in again, a widget goes to its layer's place as a new one does.
        ui.removeWidget(widgets[1].get());
        ui.insertWidget(widgets[1].get());
        EXPECT_EQ(c.bAgain, order(ui)) << "case " << c.expected;
        ui.widgets.clear(false);
    }
}

// A thousand captions on one layer between a lower and a higher widget: each goes in behind
// the layer's first caption, and every widget's node stays the one linked in the list.
TEST(WidgetList, AThousandWidgetsOfOneLayer)
{
    UserInterface ui(nullptr);
    Plain low('l'), high('h');
    low.layer = 0;
    high.layer = 9;
    ui.insertWidget(&low);
    ui.insertWidget(&high);
    std::vector<std::unique_ptr<Plain>> captions;
    for (int i = 0; i <= 1000; ++i) {
        captions.emplace_back(new Plain('c', i));
        captions.back()->layer = 4;
        ui.insertWidget(captions.back().get());
    }
    EXPECT_EQ("l" + std::string(1001, 'c') + "h", order(ui));
    std::vector<int> ids, expected = {0};
    for (int i = 1000; i >= 1; --i)
        expected.push_back(i);
    for (const UserInterface::WidgetNode* node = ui.firstWidgetNode()->next; node->next; node = node->next)
        ids.push_back(static_cast<const Plain*>(node->element)->id);
    EXPECT_EQ(expected, ids);
    ui.widgets.clear(false);
}
