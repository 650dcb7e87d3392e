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
#include "gui/tools/FloatingToolsWindow.h"

// The panels the editor owns, under the names the editor uses for them.
namespace editorpanels
{
using HeaderBar = ::HeaderBar;
using ScopePanel = ::ScopePanel;
using MeterStrip = ::MeterStrip;
using InputSection = ::InputSection;
using CleanSection = ::CleanSection;
using MicPreSection = ::MicPreSection;
using EqSection = ::EqSection;
using DeEsserSection = ::DeEsserSection;
using DynamicsSection = ::DynamicsSection;
using TapeSection = ::TapeSection;
using OutputSection = ::OutputSection;
using VocalToolsWindow = ::FloatingToolsWindow;
using ScopeTelemetry = ::ScopeTelemetry;
using TapeDisplayState = ::TapeDisplayState;
} // namespace editorpanels
