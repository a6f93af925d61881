// Fingers and pens on Windows, as far as a button that moves the chassis while it is held needs
// them.
//
// A finger on a window is not a mouse press at once: the system first waits to see whether the
// touch is a press-and-hold, which it turns into a right click when the finger lifts, or a
// flick, and makes the mouse messages only then, so a held button would move nothing while held.
// A window where a press must act at once opts out of those gestures, by its answer to
// WM_TABLET_QUERYSYSTEMGESTURESTATUS and by the window property the touch and pen services
// read; a touch then arrives as a left press at once and a left release at the lift.
#pragma once

#include <windows.h>

#include <optional>

#include "core/elements/held_buttons.h"

namespace elements::win {

// The documented values (tpcshrd.h, which not every SDK carries).
inline constexpr UINT kQuerySystemGestureStatus = 0x02CC;  // WM_TABLET_QUERYSYSTEMGESTURESTATUS
inline constexpr DWORD kDisablePressAndHold = 0x00000001;
inline constexpr DWORD kDisablePenTapFeedback = 0x00000008;
inline constexpr DWORD kDisablePenBarrelFeedback = 0x00000010;
inline constexpr DWORD kDisableFlicks = 0x00010000;
inline constexpr DWORD kDisableFlickFallbackKeys = 0x00100000;

// What a hold-to-move window turns off: press-and-hold and the pen's barrel button (each a right
// click in place of the press), flicks and the keys they would send (a quick stroke off the
// button is a lift, not a scroll), and the pen's tap and barrel feedback, which hold the
// press back until they are drawn. The touch feedback is left as the system has it: it only
// draws, and takes nothing from the press.
inline constexpr DWORD kNoTouchGestures = kDisablePressAndHold | kDisablePenTapFeedback |
                                          kDisablePenBarrelFeedback | kDisableFlicks |
                                          kDisableFlickFallbackKeys;

// The window property that says the same as the answer to the query.
inline constexpr wchar_t kTabletPenServiceProperty[] = L"MicrosoftTabletPenServiceProperty";

// Puts the property on the window; removed again by dropTouchGestures before the window goes.
void optOutOfTouchGestures(HWND window);
void dropTouchGestures(HWND window);

// The touch or pen contact a mouse message was made from, from the message's extra information
// (GetMessageExtraInfo() while it is handled): the system signs the mouse messages it makes from
// a finger or a pen, with the contact's number in the low bits. None for a mouse.
std::optional<HeldButtons::TouchId> touchOf(ULONG_PTR extraInfo);

}  // namespace elements::win
