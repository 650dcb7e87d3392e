/*
 * Implements the section knob's detent, its reset menu and the hooks that keep its value pill
 * current. In a drag, mouseDrag lets the base slider move the value, then applyDetent asks
 * chooseDetentRule for a rule and may pull the value back to the default. detentLatched records
 * that the knob is being held until it moves past the rule's hold distance; mouseDown and mouseUp
 * clear it. configure writes the property tags that the detent, reset menu and look-and-feel read;
 * without a defaultNorm tag neither detent nor reset acts.
 */
#include "gui/foundation/DetentRotarySlider.h"

#include "gui/foundation/LookAndFeelKeys.h"
#include "processor/ParameterIds.h"

#include <cmath>

namespace
{
// One detent rule: how far the knob is from its default, and the distances
// at which it snaps to it and lets go again.
struct DetentRule
{
    double distance = 0.0;
    double snap = 0.0;
    double hold = 0.0;
};

// Rules are checked in order and the first match wins. The limiter ceiling is measured in plain
// value units. A centred default (0.5 ± 0.001) uses the normalised distance. The filter parameters
// with their default at either end get wider limits. Any other default at 0 measures from 0. Every
// other default has no detent. Each hold is twice its snap, so the knob snaps within the snap
// distance and lets go only past the hold distance.
std::optional<DetentRule> chooseDetentRule (const juce::String& id, double defaultNorm, double position,
                                            double value, double defaultValue)
{
    if (id == parameterIdTable::limiterCeilingDb)
        return DetentRule { std::abs (value - defaultValue), 0.15, 0.3 };
    if (std::abs (defaultNorm - 0.5) <= 0.001)
        return DetentRule { std::abs (position - defaultNorm), 0.015, 0.03 };
    const bool atEnd = defaultNorm <= 1.0e-6 || defaultNorm >= 0.999999;
    if ((id == parameterIdTable::inputHpfHz || id == parameterIdTable::inputLpfHz) && atEnd)
        return DetentRule { std::abs (position - defaultNorm), 0.03, 0.06 };
    if (defaultNorm <= 1.0e-6)
        return DetentRule { position, 0.02, 0.04 };
    return std::nullopt;
}
} // namespace

DetentRotarySlider::DetentRotarySlider (juce::Slider::SliderStyle style, juce::Slider::TextEntryBoxPosition textBoxPosition)
    : juce::Slider (style, textBoxPosition)
{
    // With the second argument true, the watcher also gets mouse events from the knob's children,
    // such as the value box.
    addMouseListener (&childHoverWatcher, true);
    updateValuePill();
}

DetentRotarySlider::~DetentRotarySlider()
{
    removeMouseListener (&childHoverWatcher);
    stopTimer();
}

void DetentRotarySlider::configure (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                                    int scale, bool isBipolar, bool isInverted)
{
    auto& props = getProperties();
    // ringColour 2 selects the warm accent in the knob drawing. These tags are written even when
    // the tree lacks the parameter.
    props.set (LookAndFeelKeys::paramId, parameterId);
    props.set (LookAndFeelKeys::scale, scale);
    props.set (LookAndFeelKeys::isBipolar, isBipolar);
    props.set (LookAndFeelKeys::ringColour, 2);
    props.set (LookAndFeelKeys::isInverted, isInverted);

    auto* parameter = tree.getParameter (parameterId);
    if (parameter == nullptr)
        return;

    const auto defaultNorm = (double) parameter->getDefaultValue();
    props.set (LookAndFeelKeys::defaultNorm, defaultNorm);
    const auto defaultPlain = (double) parameter->convertFrom0to1 ((float) defaultNorm);
    // The plain default is returned on double-click, and on click with Alt.
    setDoubleClickReturnValue (true, defaultPlain, juce::ModifierKeys::altModifier);
}

void DetentRotarySlider::paint (juce::Graphics& g)
{
    juce::Slider::paint (g);
    paintValuePill (g);
}

void DetentRotarySlider::mouseDown (const juce::MouseEvent& e)
{
    // The pill is refreshed before the popup check, so a right-click also updates it.
    updateValuePill();
    if (e.mods.isPopupMenu())
    {
        showResetMenu();
        return;
    }

    // The latch is cleared so every new drag starts free of the detent.
    detentLatched = false;
    juce::Slider::mouseDown (e);
    updateValuePill();
}

void DetentRotarySlider::showResetMenu()
{
    juce::PopupMenu menu;
    menu.addItem (1, "Reset to default");
    menu.setLookAndFeel (&getLookAndFeel());
    // The menu answers asynchronously; the SafePointer makes the callback do nothing if the knob
    // has been deleted by then.
    juce::Component::SafePointer<DetentRotarySlider> safeThis (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), [safeThis] (int result)
    {
        if (safeThis != nullptr)
            safeThis->resetToDefault (result);
    });
}

void DetentRotarySlider::resetToDefault (int menuResult)
{
    const auto defaultNorm = getProperties()[LookAndFeelKeys::defaultNorm];
    if (menuResult != 1 || defaultNorm.isVoid())
        return;
    // The normalised default goes through the slider's own mapping, and listeners are notified
    // synchronously.
    setValue (proportionOfLengthToValue ((double) defaultNorm), juce::sendNotificationSync);
}

void DetentRotarySlider::mouseDrag (const juce::MouseEvent& e)
{
    const auto* parent = getParentComponent();
    // The base drag runs only when the knob and its direct parent are enabled, but the detent
    // below is still applied.
    if (isEnabled() && (parent == nullptr || parent->isEnabled()))
        juce::Slider::mouseDrag (e);
    updateValuePill();

    const auto value = getValue();
    const auto target = applyDetent (value, e.mods.isShiftDown());
    // setValue runs only when the detent changed the value, so an unchanged drag sends no extra
    // notification.
    if (target != value)
        setValue (target, juce::sendNotificationSync);
}

// Holding Shift also drops any latch. While latched, the result stays at the default until the
// distance reaches hold. Unlatched, a distance of snap or less latches and snaps. For example,
// with a centred default and the latch on, p = 0.52 (distance 0.02 < 0.03) stays at the default,
// while p = 0.535 lets go.
double DetentRotarySlider::applyDetent (double value, bool shiftHeld)
{
    if (shiftHeld)
    {
        detentLatched = false;
        return value;
    }

    const auto defaultVar = getProperties()[LookAndFeelKeys::defaultNorm];
    if (defaultVar.isVoid())
        return value;

    const auto d = (double) defaultVar;
    // The position is clamped to 0..1 before any rule measures it.
    const auto p = juce::jlimit (0.0, 1.0, valueToProportionOfLength (value));
    const auto defaultValue = proportionOfLengthToValue (d);
    const auto id = getProperties()[LookAndFeelKeys::paramId].toString();
    const auto rule = chooseDetentRule (id, d, p, value, defaultValue);
    if (! rule)
        return value;

    if (detentLatched)
    {
        if (rule->distance < rule->hold)
            return defaultValue;
        detentLatched = false;
        return value;
    }
    if (rule->distance <= rule->snap)
    {
        detentLatched = true;
        return defaultValue;
    }
    return value;
}

void DetentRotarySlider::mouseUp (const juce::MouseEvent& e)
{
    // The latch is cleared before the base class handles the release.
    detentLatched = false;
    juce::Slider::mouseUp (e);
    updateValuePill();
}

void DetentRotarySlider::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);
    updateValuePill();
}

void DetentRotarySlider::mouseExit (const juce::MouseEvent& e)
{
    juce::Slider::mouseExit (e);
    updateValuePill();
}

void DetentRotarySlider::ChildHoverWatcher::mouseEnter (const juce::MouseEvent& e)
{
    // Events from the knob itself are skipped, because the knob's own overrides already handle
    // them.
    if (e.eventComponent != &knob)
        knob.updateValuePill();
}

void DetentRotarySlider::ChildHoverWatcher::mouseExit (const juce::MouseEvent& e)
{
    if (e.eventComponent != &knob)
        knob.updateValuePill();
}

// Each of these can change whether the knob is active or what its value box
// should show (a new look or text box style makes a new box at full opacity).
void DetentRotarySlider::focusGained (FocusChangeType) { updateValuePill(); }
void DetentRotarySlider::focusLost (FocusChangeType) { updateValuePill(); }
void DetentRotarySlider::childrenChanged() { updateValuePill(); }

void DetentRotarySlider::enablementChanged()
{
    juce::Slider::enablementChanged();
    updateValuePill();
}

void DetentRotarySlider::resized()
{
    juce::Slider::resized();
    updateValuePill();
}
