#include "gui/editor/KestrelDuneAudioProcessorEditor.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace editorpopupstest
{
// Every popup menu of the editor is drawn in the editor's light style, as
// the combo boxes' lists are: the gear menu, a knob's "Reset to default" and
// a scope node's type menu. A menu is a window of its own on the desktop.
namespace
{
using Editor = KestrelDuneAudioProcessorEditor;

struct MenuCase
{
    const char* name;
    std::function<void (Editor&)> open;
};

void PrintTo (const MenuCase& c, std::ostream* os) { *os << c.name; }

juce::ModifierKeys rightButton() { return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier); }

const MenuCase menuCases[] {
    { "GearMenu", [] (Editor& e) { e.showSettingsMenu (e.getHeaderBar()); } },
    { "KnobReset", [] (Editor& e)
      {
          auto& knob = e.getInputSection().gainKnob;
          knob.mouseDown (guitest::mouseEventAt (knob, knob.getLocalBounds().getCentre().toFloat(), rightButton()));
      } },
    { "ScopeNodeType", [] (Editor& e)
      {
          auto& scope = e.getScopePanel();
          const auto node = scope.nodePosition (ScopePanel::body);
          scope.mouseDown (guitest::mouseEventAt (scope, node, rightButton()));
      } },
};

class EditorPopups : public ::testing::TestWithParam<MenuCase> {};

TEST_P (EditorPopups, AreDrawnInTheEditorsLightStyle)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "a menu window needs an X display (the test command runs under Xvfb)";

    guitest::ScopedEnvironmentVariable noWelcome ("KD_SCREEN_BOOT", juce::String ("0"));
    guitest::GuiFixture fixture;
    fixture.setParameter ("eqOn", 1.0f);
    std::unique_ptr<Editor> editor (dynamic_cast<Editor*> (fixture.processor.createEditor()));
    editor->timerCallback(); // the scope gets its EQ curve and nodes

    auto& desktop = juce::Desktop::getInstance();
    const auto before = desktop.getNumComponents();
    GetParam().open (*editor);
    ASSERT_GT (desktop.getNumComponents(), before) << "the menu opened";
    auto* menu = desktop.getComponent (desktop.getNumComponents() - 1);

    EXPECT_EQ (&menu->getLookAndFeel(), &editor->getLookAndFeel());
    const auto image = guitest::snapshot (*menu);
    guitest::saveSnapshot (image, juce::String ("popup-") + GetParam().name);
    // Text included, the light menu averages well above half brightness; the
    // framework's dark menu stays far below it.
    const auto body = guitest::measureRegion (image, image.getBounds().reduced (3)).mean;
    EXPECT_GT (body.getPerceivedBrightness(), 0.5f) << "light like the combo lists, not the framework's dark menu: " << body.toString();

    juce::PopupMenu::dismissAllActiveMenus();
    guitest::pumpMessages (30);
}

INSTANTIATE_TEST_SUITE_P (Menus, EditorPopups, ::testing::ValuesIn (menuCases),
                          [] (const auto& c) { return std::string (c.param.name); });
} // namespace
} // namespace editorpopupstest
