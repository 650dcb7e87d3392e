#pragma once

#include "gui/editor/placeholders/PlaceholderDeEsserSection.h"
#include "gui/header/HeaderBar.h"
#include "gui/sections/CleanSection.h"
#include "gui/sections/EqSection.h"
#include "gui/sections/InputSection.h"
#include "gui/sections/MicPreSection.h"
#include "gui/header/MeterStrip.h"
#include "gui/editor/placeholders/PlaceholderOutputSection.h"
#include "gui/editor/placeholders/PlaceholderScopePanel.h"
#include "gui/editor/placeholders/PlaceholderSectionPanel.h"
#include "gui/editor/placeholders/PlaceholderTapeSection.h"
#include "gui/tools/FloatingToolsWindow.h"

// The panels the editor owns. Panels that are not built yet are stand-ins
// with the interface the editor uses; each line changes to the real class
// when its panel lands.
namespace editorpanels
{
using HeaderBar = ::HeaderBar;
using ScopePanel = placeholder::ScopePanel;
using MeterStrip = ::MeterStrip;
using SectionPanel = placeholder::SectionPanel;
using InputSection = ::InputSection;
using CleanSection = ::CleanSection;
using MicPreSection = ::MicPreSection;
using EqSection = ::EqSection;
using DeEsserSection = placeholder::DeEsserSection;
using TapeSection = placeholder::TapeSection;
using OutputSection = placeholder::OutputSection;
using VocalToolsWindow = ::FloatingToolsWindow;
using ScopeTelemetry = ::ScopeTelemetry;
using TapeDisplayState = ::TapeDisplayState;
} // namespace editorpanels
