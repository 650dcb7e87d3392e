/*
 * Exercises the editor's gear menu. The menu is built from a layout the editor makes and read back
 * by itemsOf into a map keyed by item id. Choices go to handleSettingsMenuResult together with a
 * fresh layout. The tests cover oversampling ticks, the tooltip and comment switches, A/B slots,
 * reset, factory and user presets, and the save, overwrite and delete dialogs. The fixture answers
 * those dialogs by ending their modal state and pumping messages. Presets live in a scratch config
 * home, so saved files can be checked on disk.
 */
#include "gui/editor/EditorParameterWrites.h"
#include "gui/editor/KestrelDuneAudioProcessorEditor.h"
#include "gui/support/GuiTestSupport.h"
#include "state/PresetTestHelpers.h"

#include <gtest/gtest.h>

#include <map>

namespace editorgearmenutest
{
namespace
{
using Editor = KestrelDuneAudioProcessorEditor;

// Snapshot of one menu item's text and its enabled and ticked flags.
struct MenuItemSeen
{
    juce::String text;
    bool enabled = false, ticked = false;
};

// Every item of the menu and its submenus by id (ids below 1 included).
std::map<int, MenuItemSeen> itemsOf (const juce::PopupMenu& menu)
{
    std::map<int, MenuItemSeen> items;
    // The true flag makes the iterator descend into submenus; submenu entries and separators are
    // skipped, and a repeated id keeps the last item met.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();
        if (item.subMenu == nullptr && ! item.isSeparator)
            items[item.itemID] = { item.text, item.isEnabled, item.isTicked };
    }
    return items;
}

// An editor on a processor whose preset folder is a scratch folder; modal
// dialogs and message boxes are closed when it goes.
struct GearFixture
{
    // Declared first, so the scratch preset folder is in place before the processor and editor
    // exist and is removed only after them.
    presettest::ScopedConfigHome configHome;
    guitest::ScopedEnvironmentVariable noWelcome { "KD_SCREEN_BOOT", juce::String ("0") };
    guitest::GuiFixture fixture;
    std::unique_ptr<Editor> editor { dynamic_cast<Editor*> (fixture.processor.createEditor()) };

    // Runs before the members are destroyed, so callbacks of dialogs still open are cancelled and
    // pumped while the fixture is intact.
    ~GearFixture()
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        guitest::pumpMessages (10);
    }

    // Each call builds a fresh layout, so the menu reflects the current parameters and preset
    // list.
    std::map<int, MenuItemSeen> menuItems() { return itemsOf (editor->buildSettingsMenu (editor->makeSettingsMenuLayout())); }
    void choose (int id) { editor->handleSettingsMenuResult (id, editor->makeSettingsMenuLayout()); }
    float plain (const char* id) { return editorwrites::readPlain (fixture.parameters(), id, -1.0f); }

    // Types a name into the open save dialog and presses the button with the result.
    void answerSaveDialog (const juce::String& name, int result)
    {
        auto* dialog = editor->getOpenPresetDialog();
        ASSERT_NE (dialog, nullptr);
        dialog->getTextEditor ("name")->setText (name);
        // Ending the modal state and then pumping lets the dialog's asynchronous callback act on
        // the answer before the test continues.
        dialog->exitModalState (result);
        guitest::pumpMessages (30);
    }

    void answerDialog (int result)
    {
        auto* dialog = editor->getOpenPresetDialog();
        ASSERT_NE (dialog, nullptr);
        dialog->exitModalState (result);
        guitest::pumpMessages (30);
    }
};
} // namespace

TEST (EditorGearMenu, ItemsTicksAndEnabledStatesFollowTheSetting)
{
    GearFixture f;
    f.fixture.setParameter ("mode", 0.0f);
    f.fixture.setParameter ("oversampling", 1.0f);

    auto items = f.menuItems();
    EXPECT_EQ (items[1].text, "Oversampling: OFF");
    EXPECT_TRUE (items[1].ticked) << "in LIVE, OFF is ticked whatever the choice holds";
    EXPECT_FALSE (items[2].ticked);
    EXPECT_EQ (items[10].text, "Reset meters");
    // Id 20 toggles tooltips and id 26 cat comments; both start switched on.
    EXPECT_TRUE (items[20].ticked);
    EXPECT_TRUE (items[26].ticked);
    EXPECT_EQ (items[32].text, "Swap to B");
    EXPECT_FALSE (items[32].enabled) << "swap needs both slots";
    // Negative ids are placeholder rows that can't be chosen.
    EXPECT_EQ (items[-1].text, "(no user presets)");
    EXPECT_FALSE (items[-1].enabled);
    EXPECT_FALSE (items[-2].enabled);
    EXPECT_EQ (items[50].text, "Save Preset...");
    EXPECT_EQ (items[51].text, "Reset to Defaults");

    const auto& factory = f.fixture.processor.getPresetManager().getFactoryPresets();
    ASSERT_FALSE (factory.empty());
    // Factory presets take ids from 100 upward in list order.
    EXPECT_EQ (items[100].text, factory.front().name);
    EXPECT_EQ (items[100 + (int) factory.size() - 1].text, factory.back().name);

    f.fixture.setParameter ("mode", 1.0f);
    // Ids 30 and 31 store the current setting into slots A and B, and 32 swaps between them.
    f.choose (30);
    items = f.menuItems();
    EXPECT_TRUE (items[2].ticked) << "POST with 2X";
    EXPECT_FALSE (items[1].ticked);
    EXPECT_FALSE (items[32].enabled) << "only slot A is stored";

    f.choose (31);
    items = f.menuItems();
    EXPECT_TRUE (items[32].enabled);
    EXPECT_EQ (items[32].text, "Swap to A") << "storing B shows B";
}

TEST (EditorGearMenu, SwitchesOversamplingSlotsAndPreferences)
{
    GearFixture f;
    // Choosing 20 twice turns tooltips off and back on, and the choice is stored as a property on
    // the state tree.
    f.choose (20);
    EXPECT_FALSE (f.editor->areTooltipsEnabled());
    EXPECT_EQ (f.editor->getTooltipWindow(), nullptr);
    EXPECT_FALSE ((bool) f.fixture.parameters().state.getProperty ("tooltipsEnabled"));
    f.choose (20);
    EXPECT_NE (f.editor->getTooltipWindow(), nullptr);

    // A comment is showing when comments are switched off, so the test can see it end and the
    // tooltips it held back return.
    f.editor->showCatComment ("showing", 7000);
    f.choose (26);
    EXPECT_FALSE (f.editor->areCatCommentsEnabled());
    EXPECT_FALSE ((bool) f.fixture.parameters().state.getProperty ("catCommentsEnabled"));
    EXPECT_EQ (f.editor->getCatBubble()->getEndTimeMs(), 0.0) << "the comment ends at once";
    EXPECT_NE (f.editor->getTooltipWindow(), nullptr) << "tooltips return at once";

    // A/B: store A at gain 3, B at gain -6, then swap back to A.
    f.fixture.setParameter ("inputGainDb", 3.0f);
    f.choose (30);
    f.fixture.setParameter ("inputGainDb", -6.0f);
    f.choose (31);
    f.choose (32);
    EXPECT_NEAR (f.plain ("inputGainDb"), 3.0f, 0.01f);

    // Id 51 resets every parameter to its default, bringing input gain back to 0.
    f.choose (51);
    EXPECT_NEAR (f.plain ("inputGainDb"), 0.0f, 0.01f);

    f.fixture.setParameter ("mode", 0.0f);
    f.choose (2);
    EXPECT_FLOAT_EQ (f.plain ("oversampling"), 1.0f) << "choosing 2X writes it even in LIVE";
    f.choose (1);
    EXPECT_FLOAT_EQ (f.plain ("oversampling"), 0.0f);
}

TEST (EditorGearMenu, FactoryPresetReplacesTheSettingAndNamesIt)
{
    GearFixture f;
    auto& presets = f.fixture.processor.getPresetManager();
    const auto last = (int) presets.getFactoryPresets().size() - 1;

    f.choose (100 + last);
    EXPECT_EQ (presets.getCurrentPresetName(), presets.getFactoryPresets()[(size_t) last].name);
    f.choose (100 + last + 1); // beyond the list (a user id range starts far above)
    EXPECT_EQ (presets.getCurrentPresetName(), presets.getFactoryPresets()[(size_t) last].name);
}

TEST (EditorGearMenu, SavedPresetAppearsInANewInstanceAndLoads)
{
    GearFixture f;
    f.fixture.setParameter ("inputGainDb", 7.0f);
    f.choose (50);
    ASSERT_NE (f.editor->getOpenPresetDialog(), nullptr);
    EXPECT_EQ (f.editor->getOpenPresetDialog()->getTextEditorContents ("name"), "Init") << "prefilled with the current name";
    // Surrounding spaces are trimmed, so the file is named Warm Talk.xml.
    f.answerSaveDialog ("  Warm Talk  ", 1);
    EXPECT_TRUE (f.configHome.presetFolder().getChildFile ("Warm Talk.xml").existsAsFile());
    EXPECT_TRUE (f.editor->getLastPresetMessage().isEmpty()) << "an unchanged name saves silently";

    // A second processor and editor, made after the save, read the same scratch folder and list
    // the new preset.
    guitest::GuiFixture other;
    std::unique_ptr<Editor> second (dynamic_cast<Editor*> (other.processor.createEditor()));
    const auto layout = second->makeSettingsMenuLayout();
    const auto items = itemsOf (second->buildSettingsMenu (layout));
    // User presets take ids from 200 for loading, and the same name appears again at 400.
    ASSERT_EQ (items.count (200), 1u);
    EXPECT_EQ (items.at (200).text, "Warm Talk");
    EXPECT_EQ (items.at (400).text, "Warm Talk");

    second->handleSettingsMenuResult (200, layout);
    EXPECT_NEAR (editorwrites::readPlain (other.parameters(), "inputGainDb"), 7.0f, 0.01f);
}

TEST (EditorGearMenu, SaveDialogSanitisesRefusesAndAsksBeforeOverwriting)
{
    GearFixture f;
    f.choose (50);
    // The colon is replaced by an underscore, and the message reports that the name was sanitised.
    f.answerSaveDialog ("a:b", 1);
    EXPECT_TRUE (f.editor->getLastPresetMessage().startsWith ("Preset Saved: Saved as \""));
    EXPECT_TRUE (f.editor->getLastPresetMessage().endsWith ("\" (name was sanitized for file safety)."));
    EXPECT_EQ (PresetManager::getUserPresetNames(), juce::StringArray ("a_b"));

    f.choose (50);
    // A name made only of spaces is refused with the invalid-name message.
    f.answerSaveDialog ("   ", 1);
    EXPECT_EQ (f.editor->getLastPresetMessage(),
               "Save Preset: Preset name is invalid. Please use letters/numbers and avoid reserved filename characters.");

    f.choose (50);
    f.answerSaveDialog ("Keep", 0);
    EXPECT_FALSE (f.configHome.presetFolder().getChildFile ("Keep.xml").exists()) << "Cancel saves nothing";

    f.fixture.setParameter ("inputGainDb", 2.0f);
    f.choose (50);
    f.answerSaveDialog ("Keep", 1);
    f.fixture.setParameter ("inputGainDb", -4.0f);

    f.choose (50);
    // Saving over an existing name opens an overwrite question instead of saving. Answering 0
    // keeps the 2 dB file, and answering 1 below writes -4 dB.
    f.answerSaveDialog ("Keep", 1);
    ASSERT_NE (f.editor->getOpenPresetDialog(), nullptr);
    EXPECT_EQ (f.editor->getOpenPresetDialog()->getName(), "Overwrite Preset?");
    f.answerDialog (0);
    ASSERT_TRUE (f.fixture.processor.getPresetManager().loadPreset ("Keep"));
    EXPECT_NEAR (f.plain ("inputGainDb"), 2.0f, 0.01f) << "Cancel keeps the file";

    f.fixture.setParameter ("inputGainDb", -4.0f);
    f.choose (50);
    f.answerSaveDialog ("Keep", 1);
    f.answerDialog (1);
    f.fixture.setParameter ("inputGainDb", 0.0f);
    ASSERT_TRUE (f.fixture.processor.getPresetManager().loadPreset ("Keep"));
    EXPECT_NEAR (f.plain ("inputGainDb"), -4.0f, 0.01f) << "Overwrite replaces it";
}

TEST (EditorGearMenu, DeletingThePresetInUseNamesTheSettingInit)
{
    GearFixture f;
    auto& presets = f.fixture.processor.getPresetManager();
    ASSERT_TRUE (presets.savePreset ("One", false));
    ASSERT_TRUE (presets.savePreset ("Two", false));
    presets.setCurrentPresetName ("Two");

    auto layout = f.editor->makeSettingsMenuLayout();
    // Index 0 is One here, and Two once One is gone.
    f.editor->handleSettingsMenuResult (layout.deleteId (0), layout); // "One"
    f.answerDialog (1);
    EXPECT_EQ (presets.getCurrentPresetName(), "Two") << "deleting another preset keeps the name";

    layout = f.editor->makeSettingsMenuLayout();
    f.editor->handleSettingsMenuResult (layout.deleteId (0), layout); // "Two"
    EXPECT_EQ (f.editor->getOpenPresetDialog()->getName(), "Delete Preset?");
    f.answerDialog (1);
    EXPECT_EQ (presets.getCurrentPresetName(), "Init");
    EXPECT_TRUE (PresetManager::getUserPresetNames().isEmpty());

    // A stale menu whose preset has gone is ignored.
    f.editor->handleSettingsMenuResult (layout.deleteId (0), layout);
    EXPECT_EQ (f.editor->getOpenPresetDialog(), nullptr);
}

TEST (EditorGearMenu, AUserPresetThatFailsToLoadSaysWhyAndChangesNothing)
{
    GearFixture f;
    f.fixture.setParameter ("inputGainDb", 5.0f);
    f.configHome.presetFolder().createDirectory();
    // A file that is not XML makes loading the user preset fail.
    ASSERT_TRUE (f.configHome.presetFolder().getChildFile ("Broken.xml").replaceWithText ("<not xml"));

    const auto layout = f.editor->makeSettingsMenuLayout();
    ASSERT_EQ (layout.userNames, juce::StringArray ("Broken"));
    f.editor->handleSettingsMenuResult (layout.userId (0), layout);

    EXPECT_NEAR (f.plain ("inputGainDb"), 5.0f, 0.01f);
    EXPECT_TRUE (f.editor->getCatBubble()->isVisible());
    EXPECT_TRUE (f.editor->getCatBubble()->getText().startsWith ("Could not load preset \"Broken\": "));
    // The bubble text carries the preset manager's own status text after the fixed prefix.
    EXPECT_TRUE (f.editor->getCatBubble()->getText().contains (f.fixture.processor.getPresetManager().getStatusText()));
}

TEST (EditorGearMenu, TheEditorClosingUnderAnOpenDialogLeavesItHarmless)
{
    GearFixture f;
    f.choose (50);
    ASSERT_NE (f.editor->getOpenPresetDialog(), nullptr);
    // The SafePointer becomes null once the dialog is deleted, which the last check relies on.
    juce::Component::SafePointer<juce::AlertWindow> dialog (f.editor->getOpenPresetDialog());
    // The editor is destroyed while its dialog is still modal; answering Save afterwards must
    // write no file.
    f.editor.reset();
    dialog->getTextEditor ("name")->setText ("Orphan");
    dialog->exitModalState (1);
    guitest::pumpMessages (30);
    EXPECT_FALSE (f.configHome.presetFolder().getChildFile ("Orphan.xml").exists());
    EXPECT_EQ (dialog.getComponent(), nullptr) << "the dialog is released with its callback";
}
} // namespace editorgearmenutest
