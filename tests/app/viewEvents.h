// Pointer events on the main window's 3D view as the desktop back end raises
// them, for the roads that drag, click or hover in the view.
#pragma once

#include "tests/app/mainWindowHarness.h"

#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/inputEvent.h"

#include <gtest/gtest.h>

inline void raiseOnView(mainWindowHarness& h, NUX::SYSTEM::INPUT::EVENT_TYPE type, float x, float y, int button = 0)
{
    NUX::GUI::canvas* view = h.window().getView();
    ASSERT_NE(view, nullptr);
    NUX::SYSTEM::INPUT::inputEvent e;
    e.eventType = type;
    e.x = x;
    e.y = y;
    e.button = button;
    e.source = reinterpret_cast<std::uintptr_t>(static_cast<NUX::GUI::widget*>(view));
    EXPECT_TRUE(view->raiseEvent(type, e)) << "the 3D view took no input";
}
