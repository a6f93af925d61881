// The floor for the panel's start-up: the panel's nine windows with the same settings, written
// straight on the Win32 API, with no element kit, no scheme and no links. What it does before its
// window is ready is what any program showing this window must do: the common controls are
// initialised as the panel's start-up requires (InitCommonControls and InitCommonControlsEx),
// the main window is created with its final style, caption, size and icon, and each control
// with its style, frame, font and colours; the port list gets its twenty-one items and its
// closed height, the label is sized to its text. Linked like the panel (static, stripped, the
// same resources) and started the same way by tools/bench.
#include <windows.h>

#include <commctrl.h>

namespace {

constexpr COLORREF kLightGreen = 0xC0DCC0;
constexpr COLORREF kNavy = 0x800000;
constexpr COLORREF kBlue = 0xFF0000;

HBRUSH formBrush, infoBrush;
HWND portList, echo, label;
HWND buttons[5];

int ppi = 96;  // the screen's pixels per inch, read once before the fonts are made

HFONT font(const wchar_t* face, int points, BYTE charset) {
  LOGFONTW lf{};
  lf.lfHeight = -((points * ppi + 36) / 72);
  lf.lfWeight = FW_BOLD;
  lf.lfCharSet = charset;
  lstrcpynW(lf.lfFaceName, face, LF_FACESIZE);
  return CreateFontIndirectW(&lf);
}

HWND control(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, DWORD exStyle,
             int x, int y, int w, int h, HFONT f) {
  HWND c = CreateWindowExW(exStyle, cls, text, style | WS_CHILD | WS_CLIPSIBLINGS, x, y, w, h,
                           parent, nullptr, GetModuleHandleW(nullptr), nullptr);
  SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(f), FALSE);
  return c;
}

LRESULT CALLBACK windowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(h, &r);
      FillRect(reinterpret_cast<HDC>(wp), &r, formBrush);
      return 1;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN: {
      auto dc = reinterpret_cast<HDC>(wp);
      auto c = reinterpret_cast<HWND>(lp);
      if (c == label) {
        SetTextColor(dc, kNavy);
        SetBkColor(dc, kLightGreen);
        return reinterpret_cast<LRESULT>(formBrush);
      }
      if (c == echo) {
        SetTextColor(dc, kBlue);
        SetBkColor(dc, GetSysColor(COLOR_INFOBK));
        return reinterpret_cast<LRESULT>(infoBrush);
      }
      if (c == portList || IsChild(portList, c) || msg == WM_CTLCOLORLISTBOX) {
        SetTextColor(dc, kNavy);
        SetBkColor(dc, GetSysColor(COLOR_INFOBK));
        return reinterpret_cast<LRESULT>(infoBrush);
      }
      SetTextColor(dc, 0);
      SetBkColor(dc, kLightGreen);
      return reinterpret_cast<LRESULT>(formBrush);
    }
    case WM_SETFOCUS:
      SetFocus(portList);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  InitCommonControls();
  INITCOMMONCONTROLSEX icc{sizeof icc,
                           ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_USEREX_CLASSES};
  InitCommonControlsEx(&icc);
  HDC screen = GetDC(nullptr);
  ppi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);

  formBrush = CreateSolidBrush(kLightGreen);
  infoBrush = CreateSolidBrush(GetSysColor(COLOR_INFOBK));
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &windowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  wc.lpszClassName = L"ReferencePanel";
  if (!RegisterClassExW(&wc)) return 1;
  HWND form = CreateWindowExW(WS_EX_WINDOWEDGE, L"ReferencePanel", L"ПУЛЬТ УПРАВЛЕНИЯ ШАССИ",
                              WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, 0, 0, 344, 702, nullptr,
                              nullptr, instance, nullptr);
  if (!form) return 1;
  SendMessageW(form, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(LoadIconW(instance, L"ASMA")));

  portList = control(form, L"COMBOBOX", L"",
                     WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_AUTOHSCROLL |
                         CBS_NOINTEGRALHEIGHT | WS_VISIBLE,
                     0, 35, 20, 255, 21, font(L"Arial", 8, RUSSIAN_CHARSET));
  // The closed box 21 pixels tall: the selection field grows or shrinks by what it is off.
  LRESULT field = SendMessageW(portList, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
  RECT box;
  GetWindowRect(portList, &box);
  if (int off = 21 - (box.bottom - box.top); off != 0 && field + off > 0)
    SendMessageW(portList, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field + off);
  SendMessageW(portList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"ПОРТ НЕ ОПРЕДЕЛЁН"));
  for (int i = 1; i <= 20; ++i) {
    wchar_t item[8] = L"COM ";
    if (i >= 10) {
      item[4] = static_cast<wchar_t>(L'0' + i / 10);
      item[5] = static_cast<wchar_t>(L'0' + i % 10);
    } else {
      item[4] = static_cast<wchar_t>(L'0' + i);
    }
    SendMessageW(portList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  }
  SendMessageW(portList, CB_SETCURSEL, 0, 0);

  HFONT buttonFont = font(L"MS Sans Serif", 8, DEFAULT_CHARSET);
  const DWORD buttonStyle =
      WS_TABSTOP | BS_PUSHBUTTON | BS_MULTILINE | BS_CENTER | BS_VCENTER | BS_FLAT | WS_VISIBLE;
  buttons[0] = control(form, L"BUTTON", L"ВПЕРЁД", buttonStyle, 0, 125, 210, 75, 65, buttonFont);
  echo = control(form, L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL | ES_LEFT | WS_VISIBLE,
                 WS_EX_CLIENTEDGE, 155, 75, 30, 40, font(L"MS Sans Serif", 23, DEFAULT_CHARSET));
  SendMessageW(echo, EM_SETLIMITTEXT, 0, 0);
  buttons[1] = control(form, L"BUTTON", L"НАЗАД", buttonStyle, 0, 125, 360, 75, 65, buttonFont);
  buttons[2] = control(form, L"BUTTON", L"ВПРАВО", buttonStyle, 0, 210, 285, 75, 65, buttonFont);
  buttons[3] = control(form, L"BUTTON", L"ВЛЕВО", buttonStyle, 0, 40, 285, 75, 65, buttonFont);
  buttons[4] = control(form, L"BUTTON", L"СКОРОСТЬ", buttonStyle, 0, 40, 150, 245, 50, buttonFont);

  const wchar_t caption[] = L"СИМВОЛ ПЕРЕДАЧИ КОМАНДЫ";
  HFONT labelFont = buttonFont;  // the same face, size and weight
  label = control(form, L"STATIC", caption, SS_LEFTNOWORDWRAP | SS_NOPREFIX | WS_VISIBLE, 0, 65, 55,
                  210, 15, labelFont);
  HDC dc = GetDC(label);
  HGDIOBJ old = SelectObject(dc, labelFont);
  SIZE size{};
  GetTextExtentPoint32W(dc, caption, lstrlenW(caption), &size);
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  SetWindowPos(label, nullptr, 0, 0, size.cx + 1, size.cy + 1,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  ShowWindow(form, SW_SHOWNORMAL);
  SetForegroundWindow(form);
  for (;;) {
    WaitMessage();
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) return 0;
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
}
