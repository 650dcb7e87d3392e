// The gear menu: oversampling, meter reset, the tooltip and comment switches,
// the A/B slots, factory and user presets, and the save, overwrite and delete
// dialogs. The menu is rebuilt on every opening and shown asynchronously; its
// result and every dialog result first check that the editor still exists.

#include "gui/editor/KestrelDuneAudioProcessorEditor.h"

#include "gui/editor/EditorParameterWrites.h"
#include "processor/KestrelDuneAudioProcessor.h"
#include "processor/ParameterIds.h"

namespace
{
// These are fixed ids for the plain items, and preset items take their ids from
// SettingsMenuLayout. The two negative ids belong to disabled placeholders, and
// handleSettingsMenuResult ignores any id of 0 or below.
enum MenuId
{
    oversamplingOffId = 1,
    oversamplingTwoXId = 2,
    resetMetersId = 10,
    showTooltipsId = 20,
    catCommentsId = 26,
    storeAId = 30,
    storeBId = 31,
    swapId = 32,
    savePresetId = 50,
    resetDefaultsId = 51,
    noUserPresetsId = -1,
    noUserPresetsToDeleteId = -2,
};

// This is how long a failed user-preset load stays in the speech bubble.
constexpr int loadFailureCommentMs = 5600;

using SafeEditor = juce::Component::SafePointer<KestrelDuneAudioProcessorEditor>;
using DialogHolder = std::shared_ptr<juce::AlertWindow>;

juce::String quoted (const juce::String& s) { return "\"" + s + "\""; }

// The same name list becomes load items or delete items; with no user presets, a single disabled
// placeholder with a negative id is added instead.
void addUserPresetItems (juce::PopupMenu& menu, const SettingsMenuLayout& layout, bool forDeletion)
{
    if (layout.userNames.isEmpty())
    {
        menu.addItem (forDeletion ? noUserPresetsToDeleteId : noUserPresetsId, "(no user presets)", false);
        return;
    }

    for (int i = 0; i < layout.userNames.size(); ++i)
        menu.addItem (forDeletion ? layout.deleteId (i) : layout.userId (i), layout.userNames[i]);
}
} // namespace

// A snapshot is taken at each opening: the factory preset count and the user preset names found
// now. It travels by value into the menu callback, so result ids are decoded against the list that
// was shown.
SettingsMenuLayout KestrelDuneAudioProcessorEditor::makeSettingsMenuLayout() const
{
    return { (int) processorRef.getPresetManager().getFactoryPresets().size(), PresetManager::getUserPresetNames() };
}

juce::PopupMenu KestrelDuneAudioProcessorEditor::buildSettingsMenu (const SettingsMenuLayout& layout)
{
    auto& tree = processorRef.getParameters();
    // The 2X item is ticked only when mode and oversampling both read 1; mode 0 (LIVE, as the
    // header writes it) ticks OFF whatever oversampling holds.
    const auto twoX = (int) editorwrites::readPlain (tree, parameterIdTable::mode) == 1 && (int) editorwrites::readPlain (tree, parameterIdTable::oversampling) == 1;
    const auto ab = processorRef.getSnapshots().read();

    juce::PopupMenu menu;
    menu.addItem (oversamplingOffId, "Oversampling: OFF", true, ! twoX);
    menu.addItem (oversamplingTwoXId, "Oversampling: 2X", true, twoX);
    menu.addSeparator();
    menu.addItem (resetMetersId, "Reset meters");
    menu.addSeparator();
    menu.addItem (showTooltipsId, "Show tooltips", true, tooltipsEnabled);
    menu.addItem (catCommentsId, "Cat comments", true, catCommentsEnabled);
    menu.addSeparator();
    menu.addItem (storeAId, "Store as A");
    menu.addItem (storeBId, "Store as B");
    // The item is named after the slot not showing, and it is enabled only when both A and B hold
    // valid snapshots.
    menu.addItem (swapId, juce::String ("Swap to ") + (ab.showingA ? "B" : "A"), ab.slotA.isValid() && ab.slotB.isValid());
    menu.addSeparator();

    juce::PopupMenu factory, user, deletion;
    const auto& presets = processorRef.getPresetManager().getFactoryPresets();
    // The loop is bounded by both the snapshot count and the current list size, so a list that has
    // shrunk cannot be indexed past its end.
    for (int i = 0; i < layout.factoryCount && i < (int) presets.size(); ++i)
        factory.addItem (layout.factoryId (i), presets[(size_t) i].name);
    addUserPresetItems (user, layout, false);
    addUserPresetItems (deletion, layout, true);

    menu.addSubMenu ("Factory Presets", factory);
    menu.addSubMenu ("User Presets", user);
    menu.addSubMenu ("Delete User Preset", deletion);
    menu.addItem (savePresetId, "Save Preset...");
    menu.addItem (resetDefaultsId, "Reset to Defaults");
    return menu;
}

void KestrelDuneAudioProcessorEditor::showSettingsMenu (juce::Component* anchor)
{
    if (anchor == nullptr)
        anchor = headerBar != nullptr ? static_cast<juce::Component*> (headerBar.get()) : this;

    auto layout = makeSettingsMenuLayout();
    auto menu = buildSettingsMenu (layout);
    // Drawn like the combo boxes' lists: a menu on the desktop has no parent
    // to inherit the editor's look-and-feel from.
    menu.setLookAndFeel (&getLookAndFeel());
    SafeEditor safeThis (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (anchor),
                        [safeThis, layout] (int id)
                        {
                            if (safeThis != nullptr)
                                safeThis->handleSettingsMenuResult (id, layout);
                        });
}

void KestrelDuneAudioProcessorEditor::handleSettingsMenuResult (int id, const SettingsMenuLayout& layout)
{
    // A dismissed menu returns 0, and the negative ids belong to the disabled placeholders.
    if (id <= 0)
        return;

    auto& tree = processorRef.getParameters();
    switch (id)
    {
        // Oversampling is written as a plain 0 or 1 without touching mode, so choosing 2X in mode
        // 0 sets the parameter while the menu keeps ticking OFF.
        case oversamplingOffId:  editorwrites::setParameterPlain (tree, parameterIdTable::oversampling, 0.0f); return;
        case oversamplingTwoXId: editorwrites::setParameterPlain (tree, parameterIdTable::oversampling, 1.0f); return;
        case resetMetersId:      processorRef.getLevelMeter().requestReset(); return;
        case showTooltipsId:     toggleTooltipsFromMenu(); return;
        case catCommentsId:      toggleCatCommentsFromMenu(); return;
        case storeAId:           processorRef.storeSnapshotA(); return;
        case storeBId:           processorRef.storeSnapshotB(); return;
        case swapId:             processorRef.swapAbSnapshot(); return;
        case savePresetId:       openSavePresetDialog(); return;
        case resetDefaultsId:    processorRef.resetAllParameters(); return;
        default: break;
    }

    // An id not matched above is tried as a factory id, then a user load id, then a user delete id
    // of the snapshot; an id that none of them claims does nothing.
    if (auto k = layout.factoryIndex (id))
        processorRef.getPresetManager().applyFactoryPreset (*k);
    else if (auto u = layout.userIndex (id))
        loadUserPresetFromMenu (layout.userNames[*u]);
    else if (auto d = layout.deleteIndex (id))
    {
        // The preset may have gone since the menu opened: then the item is ignored.
        if (PresetManager::getUserPresetNames().contains (layout.userNames[*d]))
            openDeletePresetDialog (layout.userNames[*d]);
    }
}

void KestrelDuneAudioProcessorEditor::toggleTooltipsFromMenu()
{
    tooltipsEnabled = ! tooltipsEnabled;
    // The switch is stored as a property of the parameter state tree as well as in the member.
    processorRef.getParameters().state.setProperty ("tooltipsEnabled", tooltipsEnabled, nullptr);

    // Turning tooltips on still waits out any bubble suppression, while turning them off destroys
    // the window at once.
    if (tooltipsEnabled)
        updateTooltipWindow();
    else
        tooltipWindow.reset();
}

void KestrelDuneAudioProcessorEditor::toggleCatCommentsFromMenu()
{
    catCommentsEnabled = ! catCommentsEnabled;
    processorRef.getParameters().state.setProperty ("catCommentsEnabled", catCommentsEnabled, nullptr);

    // Switching comments off closes the bubble now and cancels the suppression it set, so tooltips
    // return at once if they are enabled.
    if (! catCommentsEnabled && catBubble != nullptr)
    {
        catBubble->endNow();
        tooltipsSuppressedUntilMs = 0.0;
        updateTooltipWindow();
    }
}

void KestrelDuneAudioProcessorEditor::loadUserPresetFromMenu (const juce::String& name)
{
    // A preset deleted since the menu was built is ignored without a message.
    if (! PresetManager::getUserPresetNames().contains (name))
        return;

    // A preset that cannot be loaded leaves every setting as it was and says why.
    auto& presets = processorRef.getPresetManager();
    // On failure, the preset manager's status text is quoted in the bubble for 5600 ms.
    if (! presets.loadPreset (name))
        showCatComment ("Could not load preset " + quoted (name) + ": " + presets.getStatusText()
                            + ". Your settings were left as they were.",
                        loadFailureCommentMs);
}

void KestrelDuneAudioProcessorEditor::openSavePresetDialog()
{
    // Shared pointers own the AlertWindow: the local one ends with this function, and the copy in
    // the modal callback keeps the window alive until the callback drops it.
    auto dialog = std::make_shared<juce::AlertWindow> ("Save Preset", "Enter a name for the preset:",
                                                       juce::MessageBoxIconType::NoIcon, this);
    // The name field is pre-filled with the current preset name.
    dialog->addTextEditor ("name", processorRef.getPresetManager().getCurrentPresetName(), "Preset name:");
    // Save returns 1 and is bound to Return; Cancel returns 0 and is bound to Escape.
    dialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    openPresetDialog = dialog.get();

    SafeEditor safeThis (this);
    DialogHolder holder = dialog;
    // The final false keeps the modal manager from deleting the window, because the holder owns
    // it.
    dialog->enterModalState (true, juce::ModalCallbackFunction::create ([safeThis, holder] (int result) mutable
    {
        // The result is handled only if the editor still exists, and the window is released
        // afterwards either way.
        if (safeThis != nullptr)
            safeThis->handleSavePresetDialogResult (*holder, result);
        holder.reset();
    }), false);
}

void KestrelDuneAudioProcessorEditor::handleSavePresetDialogResult (juce::AlertWindow& dialog, int result)
{
    if (result != 1)
        return;

    // typed is the trimmed entry and clean is its sanitised form; both are passed on so that a
    // later message can report a rename.
    const auto typed = dialog.getTextEditorContents ("name").trim();
    const auto clean = PresetManager::sanitisePresetName (typed);

    // An empty sanitised name is rejected, an existing file asks for confirmation, and any other
    // name is saved without overwrite.
    if (clean.isEmpty())
        showPresetMessage ("Save Preset",
                           "Preset name is invalid. Please use letters/numbers and avoid reserved filename characters.",
                           juce::MessageBoxIconType::InfoIcon);
    else if (PresetManager::getPresetFile (clean).existsAsFile())
        openOverwritePresetDialog (typed, clean);
    else
        savePresetFromDialog (typed, clean, false);
}

void KestrelDuneAudioProcessorEditor::openOverwritePresetDialog (const juce::String& typed, const juce::String& clean)
{
    auto dialog = std::make_shared<juce::AlertWindow> ("Overwrite Preset?", "A preset named " + quoted (clean) + " already exists.",
                                                       juce::MessageBoxIconType::WarningIcon, this);
    dialog->addButton ("Overwrite", 1);
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    openPresetDialog = dialog.get();

    SafeEditor safeThis (this);
    DialogHolder holder = dialog;
    dialog->enterModalState (true, juce::ModalCallbackFunction::create ([safeThis, holder, typed, clean] (int result) mutable
    {
        // Saving with overwrite happens only when Overwrite (result 1) was pressed and the editor
        // is still alive.
        if (safeThis != nullptr && result == 1)
            safeThis->savePresetFromDialog (typed, clean, true);
        holder.reset();
    }), false);
}

void KestrelDuneAudioProcessorEditor::savePresetFromDialog (const juce::String& typed, const juce::String& clean, bool overwrite)
{
    // A success with an unchanged name is silent, a success with a changed name tells the user the
    // saved name, and a failed save is reported.
    if (! processorRef.getPresetManager().savePreset (clean, overwrite))
        showPresetMessage ("Save Preset", "Could not save preset to disk.", juce::MessageBoxIconType::InfoIcon);
    else if (clean != typed)
        showPresetMessage ("Preset Saved", "Saved as " + quoted (clean) + " (name was sanitized for file safety).",
                           juce::MessageBoxIconType::InfoIcon);
}

void KestrelDuneAudioProcessorEditor::openDeletePresetDialog (const juce::String& name)
{
    auto dialog = std::make_shared<juce::AlertWindow> ("Delete Preset?",
                                                       "Delete user preset " + quoted (name) + "? This cannot be undone.",
                                                       juce::MessageBoxIconType::WarningIcon, this);
    // Delete returns 1; Cancel returns 0 and is bound to Escape.
    dialog->addButton ("Delete", 1);
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    openPresetDialog = dialog.get();

    SafeEditor safeThis (this);
    DialogHolder holder = dialog;
    dialog->enterModalState (true, juce::ModalCallbackFunction::create ([safeThis, holder, name] (int result) mutable
    {
        if (safeThis != nullptr)
            safeThis->handleDeletePresetResult (name, result);
        holder.reset();
    }), false);
}

void KestrelDuneAudioProcessorEditor::handleDeletePresetResult (const juce::String& name, int result)
{
    // Only Delete (1) removes the preset; Cancel or Escape leaves it in place.
    if (result != 1)
        return;

    // The preset manager deletes the listed file and resets the current
    // name to "Init" when it was this preset.
    if (! processorRef.getPresetManager().deletePreset (name))
        showPresetMessage ("Delete Preset", "Could not delete preset " + quoted (name) + ".", juce::MessageBoxIconType::WarningIcon);
}

void KestrelDuneAudioProcessorEditor::showPresetMessage (const juce::String& title, const juce::String& text,
                                                         juce::MessageBoxIconType icon)
{
    // The title and text are kept together in lastPresetMessage before the box is shown; the box
    // has no callback, so OK only closes it.
    lastPresetMessage = title + ": " + text;
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (icon)
                                      .withTitle (title)
                                      .withMessage (text)
                                      .withButton ("OK")
                                      .withAssociatedComponent (this),
                                  nullptr);
}
