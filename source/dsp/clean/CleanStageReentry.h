#pragma once

// A Clean stage that comes back into the signal path while Clean is on has had
// its delay line kept fed (CleanModule), so its output starts as the real input
// delayed; its settings then start from where they rest while the stage is out
// (an amount of nothing) and glide to their targets, the stage working in as
// its alignment is faded in.
template <typename SmoothedValue>
void glideInFrom (SmoothedValue& value, float restingValue) noexcept
{
    const auto target = value.getTargetValue();
    value.setCurrentAndTargetValue (restingValue);
    value.setTargetValue (target);
}

template <typename SmoothedValue>
void glideInFromZero (SmoothedValue& amount) noexcept
{
    glideInFrom (amount, 0.0f);
}
