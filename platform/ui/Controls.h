// Controls: components that show something on the screen.
//
// A control wraps one Qt widget (has-a). Its owner decides when it is freed;
// its parent is the visual container it sits in, and Left/Top are relative to
// the parent's client area. Texts are bytes; the control turns them into Qt
// text through the code page of its font's character set, and turns them back
// when it is asked for what the user typed.
//
// Everything that reaches a control from the Qt event loop (keys, mouse,
// clicks, focus, window messages) runs inside a dispatch boundary: a silent
// abort is swallowed and any other exception is shown in an error box, so no
// exception crosses the event loop.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/ui/Classes.h"
#include "platform/ui/Graphics.h"

class QString;
class QWidget;
class TControl;
class TWinControl;
class TPopupMenu;
class TForm;

using HWND = intptr_t;
using Word = uint16_t;

enum class TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateItem>;
constexpr TShiftStateItem ssShift = TShiftStateItem::ssShift, ssAlt = TShiftStateItem::ssAlt,
                          ssCtrl = TShiftStateItem::ssCtrl, ssLeft = TShiftStateItem::ssLeft,
                          ssRight = TShiftStateItem::ssRight, ssMiddle = TShiftStateItem::ssMiddle,
                          ssDouble = TShiftStateItem::ssDouble;
extern const TEnumInfo ShiftStateInfo;
// Only the keyboard part: Shift, Alt, Ctrl.
inline TShiftState KeyboardShift(TShiftState shift) { return shift * TShiftState{ssShift, ssAlt, ssCtrl}; }

enum TMouseButton { mbLeft, mbRight, mbMiddle };

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
extern const TEnumInfo AlignInfo;

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
extern const TEnumInfo AlignmentInfo;

// Virtual key codes.
constexpr Word VK_BACK = 8, VK_TAB = 9, VK_CLEAR = 12, VK_RETURN = 13, VK_SHIFT = 16,
               VK_CONTROL = 17, VK_MENU = 18, VK_PAUSE = 19, VK_CAPITAL = 20, VK_ESCAPE = 27,
               VK_SPACE = 32, VK_PRIOR = 33, VK_NEXT = 34, VK_END = 35, VK_HOME = 36,
               VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40, VK_INSERT = 45,
               VK_DELETE = 46, VK_NUMPAD0 = 96, VK_MULTIPLY = 106, VK_ADD = 107,
               VK_SUBTRACT = 109, VK_DECIMAL = 110, VK_DIVIDE = 111, VK_F1 = 112, VK_F2 = 113,
               VK_F3 = 114, VK_F4 = 115, VK_F5 = 116, VK_F6 = 117, VK_F7 = 118, VK_F8 = 119,
               VK_F9 = 120, VK_F10 = 121, VK_F11 = 122, VK_F12 = 123, VK_OEM_1 = 186,
               VK_OEM_PLUS = 187, VK_OEM_COMMA = 188, VK_OEM_MINUS = 189, VK_OEM_PERIOD = 190,
               VK_OEM_2 = 191, VK_OEM_3 = 192, VK_OEM_4 = 219, VK_OEM_5 = 220, VK_OEM_6 = 221,
               VK_OEM_7 = 222;

using TKeyEvent = TEvent<void(TObject* Sender, Word& Key, TShiftState Shift)>;
using TKeyPressEvent = TEvent<void(TObject* Sender, char& Key)>;
using TMouseEvent = TEvent<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = TEvent<void(TObject* Sender, TShiftState Shift, int X, int Y)>;

// A window message: number, two parameters and the handler's answer.
struct TMessage {
  uint32_t Msg = 0;
  intptr_t WParam = 0;
  intptr_t LParam = 0;
  intptr_t Result = 0;
};
using TMessageEvent = TEvent<void(TMessage& Message)>;

constexpr uint32_t WM_CLOSE = 16, WM_COPYDATA = 74, WM_USER = 1024;

// The data of a copy-data message (its LParam points at one): a number the
// receiver ignores, the size of the data in bytes and the data. Programs send
// it to the message centre; the receiver checks it before reading.
struct TCopyDataStruct {
  uintptr_t dwData = 0;
  uint32_t cbData = 0;
  const void* lpData = nullptr;
};
// Internal: a form's deferred free.
constexpr uint32_t CM_RELEASE = 0xB000 + 33;

// Runs work as one dispatch from the event loop: EAbort is swallowed, any
// other exception goes to Application->HandleException. Answers false when
// work raised.
bool DispatchBoundary(const std::function<void()>& work);

// The form a control sits on (walking up parents), or null.
TForm* GetParentForm(const TControl* control);

class TControl : public TComponent {
  VEL_PUBLISHED
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  TWinControl* Parent() const { return FParent; }
  // Moves the control (and its widget) into parent's client area; null takes
  // it off the screen.
  virtual void SetParent(TWinControl* parent);

  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetLeft(int value) { SetBounds(value, FTop, FWidth, FHeight); }
  void SetTop(int value) { SetBounds(FLeft, value, FWidth, FHeight); }
  void SetWidth(int value) { SetBounds(FLeft, FTop, value, FHeight); }
  void SetHeight(int value) { SetBounds(FLeft, FTop, FWidth, value); }
  virtual void SetBounds(int left, int top, int width, int height);
  // The area children are laid out in.
  virtual int ClientWidth() const { return FWidth; }
  virtual int ClientHeight() const { return FHeight; }
  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign align);

  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible here and in every parent up to a visible form.
  bool Showing() const;
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool enabled);

  const AnsiString& Hint() const { return FHint; }
  void SetHint(const AnsiString& hint) { FHint = hint; }
  bool ShowHint() const;
  void SetShowHint(bool value);
  bool ParentShowHint() const { return FParentShowHint; }
  void SetParentShowHint(bool value) { FParentShowHint = value; }

  TColor Color() const { return FColor; }
  void SetColor(TColor color);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool value);
  TFont* Font() const { return FFont.get(); }
  void SetFont(TFont* font);
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool value);
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor cursor);
  TPopupMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu* menu);

  // Runs OnClick as a user's click would.
  virtual void Click();
  virtual void DblClick();
  void Repaint();
  void Invalidate();
  void Refresh() { Repaint(); }
  void Update();
  void BringToFront();
  void SendToBack();

  // The code page texts of this control are shown in (from its font).
  unsigned TextCodePage() const { return FTextCodePage; }

  // The widget that shows this control. For the visual layer and tests.
  QWidget* Widget() const { return FWidget; }
  // The control a widget (or one of its inner widgets) belongs to.
  static TControl* FromWidget(const QWidget* widget);

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnResize;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;

  // Called by the visual layer's event router.
  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TShiftState shift, int x, int y);
  // Whether the widget raises clicks itself (buttons, lists, menus); other
  // controls click on a mouse release inside them.
  virtual bool NativeClicks() const { return false; }
  virtual void Resized();
  // Brings stored state back onto the widget after it was (re)created or the
  // parent changed: geometry, visibility, enabling, font, colour.
  void ApplyAll();

 protected:
  // Subclasses create their widget in their constructor and hand it over;
  // the control owns it from then on.
  void SetWidget(QWidget* widget);
  // The caption as bytes, for classes that show one.
  const AnsiString& Caption() const { return FCaption; }
  void SetCaption(const AnsiString& caption);

  // Qt text of bytes in this control's code page, and back.
  QString QtText(const AnsiString& bytes) const;
  AnsiString AnsiText(const QString& text) const;
  // Reads texts the user may have changed into the stored bytes (before the
  // code page changes) and pushes every stored text onto the widget.
  virtual void CaptureTexts() {}
  virtual void ApplyTexts() {}
  virtual void ApplyColor();
  virtual void ApplyFont();
  virtual void ApplyEnabled();
  // Default colour when ParentColor is off and nothing was set.
  virtual void ParentChanged() {}

  void Notification(TComponent* component, TOperation operation) override;
  void SyncParentFont();
  void SyncParentColor();
  void FontChanged();

  // Shows or hides the widget for Visible; forms manage their window.
  virtual void ApplyVisible();

  AnsiString FCaption;
  TWinControl* FParent = nullptr;
  bool FVisible = true;
  int FLeft = 0;
  int FTop = 0;
  int FWidth = 0;
  int FHeight = 0;

 protected:
  // Puts the widget where the bounds say.
  virtual void ApplyGeometry();

 private:
  friend class TWinControl;

  QWidget* FWidget = nullptr;
  TAlign FAlign = alNone;
  bool FEnabled = true;
  AnsiString FHint;
  bool FShowHint = false;
  bool FParentShowHint = true;
  TColor FColor = clBtnFace;
  bool FParentColor = false;
  std::unique_ptr<TFont> FFont;
  bool FParentFont = true;
  bool FSyncingFont = false;
  unsigned FTextCodePage;
  TCursor FCursor = crDefault;
  TPopupMenu* FPopupMenu = nullptr;
};

// A control without a window of its own: it cannot take the focus.
class TGraphicControl : public TControl {
  VEL_PUBLISHED
 public:
  explicit TGraphicControl(TComponent* owner) : TControl(owner) {}
};

// A control that can hold other controls, take the focus, receive keys and
// window messages.
class TWinControl : public TControl {
  VEL_PUBLISHED
 public:
  explicit TWinControl(TComponent* owner);
  // Frees the child controls first (last first), as a container does.
  ~TWinControl() override;

  int ControlCount() const { return static_cast<int>(FControls.size()); }
  TControl* Controls(int index) const;
  bool ContainsControl(const TControl* control) const;

  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool value);
  // Position among the parent's windowed children in tab order.
  int TabOrder() const;
  void SetTabOrder(int order);

  // Visible and enabled up to its form.
  bool CanFocus() const;
  bool Focused() const;
  // Raises EInvalidOperation when the control cannot take the focus. On a
  // form that is not active yet the control becomes the form's active
  // control and gets the focus when the form does.
  virtual void SetFocus();
  // The windowed descendants in tab order (depth first).
  void GetTabOrderList(std::vector<TWinControl*>& list) const;
  // The next (or previous) control after current that can take the focus,
  // wrapping round; null when there is none.
  TWinControl* FindNextControl(TWinControl* current, bool forward, bool checkTabStop) const;
  void SelectNext(TWinControl* current, bool forward, bool checkTabStop);

  // A stable number that identifies this control for window messages; it is
  // never reused while the process runs.
  HWND Handle();
  bool HandleAllocated() const { return FHandle != 0; }
  // Sends a message synchronously; answers its result.
  intptr_t Perform(uint32_t msg, intptr_t wparam, intptr_t lparam);
  // The handler that runs for msg (replacing any earlier one; an empty event
  // removes it).
  void SetMessageHandler(uint32_t msg, TMessageEvent handler);
  TMessageEvent MessageHandler(uint32_t msg) const;

  // Re-lays out the aligned children.
  void Realign();
  // The widget children are placed in.
  virtual QWidget* ClientWidget() const { return Widget(); }

  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;

  // Called by the visual layer's event router; each runs the event.
  virtual void KeyDown(Word& key, TShiftState shift);
  virtual void KeyUp(Word& key, TShiftState shift);
  virtual void KeyPress(char& key);
  virtual void DoEnter();
  virtual void DoExit();
  // The control handles this key itself before the form's dialog keys (a
  // memo takes Enter, an open drop-down takes Enter and Esc).
  virtual bool WantsKey(Word key, TShiftState shift) const;
  // The control's own handling of a key nobody consumed (a page control
  // turns pages on Ctrl+Tab); answers whether it used the key.
  virtual bool DefaultKey(Word key, TShiftState shift);
  // Whether the control takes the focus at all (containers do not).
  virtual bool Focusable() const { return true; }
  void Resized() override;

 protected:
  // Message dispatch: WndProc → the handler registered for the number →
  // DefaultHandler.
  virtual void WndProc(TMessage& message);
  virtual void DefaultHandler(TMessage& message);
  void SetWidget(QWidget* widget);
  void ApplyFocusPolicy();
  virtual void AlignControls();
  // A child control arrived or left (containers that keep their own lists
  // of pages or buttons follow here).
  virtual void ControlInserted(TControl*) {}
  virtual void ControlRemoved(TControl*) {}
  // The part of the client area aligned children share (inside a frame or
  // below a caption).
  virtual void AdjustClientRect(int& left, int& top, int& right, int& bottom) const;
  void ApplyEnabled() override;

 private:
  friend class TControl;
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);

  std::vector<TControl*> FControls;
  std::vector<TWinControl*> FTabList;
  std::map<uint32_t, TMessageEvent> FMessageHandlers;
  HWND FHandle = 0;
  bool FTabStop = false;
  bool FAligning = false;
};

// The control with that window handle, or null (never answers a freed one).
TWinControl* FindControl(HWND handle);
// Delivers a message synchronously to the control with that handle; answers
// 0 when there is none.
intptr_t SendMessage(HWND handle, uint32_t msg, intptr_t wparam, intptr_t lparam);
// Queues a message for the control; messages run in the order posted, on
// the event loop, each inside a dispatch boundary. A message whose control
// is freed before it runs is dropped. Answers false for an unknown handle.
bool PostMessage(HWND handle, uint32_t msg, intptr_t wparam, intptr_t lparam);
