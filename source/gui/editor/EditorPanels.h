#pragma once

#include "gui/header/HeaderBar.h"
#include "gui/sections/CleanSection.h"
#include "gui/sections/DeEsserSection.h"
#include "gui/sections/DynamicsSection.h"
#include "gui/sections/EqSection.h"
#include "gui/sections/InputSection.h"
#include "gui/sections/MicPreSection.h"
#include "gui/sections/OutputSection.h"
#include "gui/sections/TapeSection.h"
#include "gui/header/MeterStrip.h"
#include "gui/scope/ScopePanel.h"
#include "gui/editor/placeholders/PlaceholderSectionPanel.h"
#include "gui/editor/placeholders/PlaceholderVocalToolsWindow.h"

// The panels the editor owns. Panels that are not built yet are stand-ins
// with the interface the editor uses; each line changes to the real class
// when its panel lands.
namespace editorpanels
{
using HeaderBar = ::HeaderBar;
using ScopePanel = ::ScopePanel;
using MeterStrip = ::MeterStrip;
using SectionPanel = placeholder::SectionPanel;
using InputSection = ::InputSection;
using CleanSection = ::CleanSection;
using MicPreSection = ::MicPreSection;
using EqSection = ::EqSection;
using DeEsserSection = ::DeEsserSection;
using DynamicsSection = ::DynamicsSection;
using TapeSection = ::TapeSection;
using OutputSection = ::OutputSection;
using VocalToolsWindow = placeholder::VocalToolsWindow;
using ScopeTelemetry = ::ScopeTelemetry;
using TapeDisplayState = ::TapeDisplayState;
} // namespace editorpanels
