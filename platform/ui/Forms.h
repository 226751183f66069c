// Forms, the application and the screen.
//
// A form is a top-level window. It is created hidden through its class
// reference (TForm::Create<T> or TFormClass), loads its components in its
// constructor, then runs OnCreate. Show/Hide fire OnShow/OnHide only when the
// visibility really changes. ShowModal runs a nested event loop until the
// modal result is set and the close query agrees. Close asks OnCloseQuery,
// then OnClose decides the action: hide, free (deferred, see Release),
// minimise or nothing. Free runs OnDestroy first, while every owned component
// is still there, and then frees them. (A form deleted without Free skips
// OnDestroy, as its own parts are already gone when the base would run it;
// owners free what they own with Free.)
//
// With KeyPreview the form sees every key before the focused control:
// OnKeyDown, OnKeyPress and OnKeyUp; setting the key to 0 consumes it. Before
// that, menu shortcuts run (popup menus of the focused control and its
// parents, then the main menu), and the dialog keys: Tab moves the focus,
// Enter clicks the focused button or the Default one, Esc the Cancel one.
#pragma once

#include <exception>
#include <functional>

#include "platform/ui/Controls.h"

class TMainMenu;
class TButton;
struct TModalLoop;

enum TWindowState { wsNormal, wsMinimized, wsMaximized };
extern const TEnumInfo WindowStateInfo;
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
extern const TEnumInfo FormStyleInfo;
enum TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter,
                 poDesktopCenter, poMainFormCenter, poOwnerFormCenter };
extern const TEnumInfo PositionInfo;
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
extern const TEnumInfo BorderStyleInfo;
enum class TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = TSet<TBorderIcon>;
extern const TEnumInfo BorderIconInfo;

using TCloseQueryEvent = TEvent<void(TObject* Sender, bool& CanClose)>;

// Gives the keyboard back to window and, when it is still there, to focus
// in it, after a modal window closed (window systems without a window
// manager, offscreen among them, leave the keyboard nowhere).
void RestoreActiveWindow(QWidget* window, QWidget* focus);
// The window that has the keyboard, or is about to get it back.
QWidget* WindowWithKeyboard();

class TForm : public TWinControl {
  VEL_PUBLISHED
 public:
  // Creates the window hidden; components created by the constructors are
  // loading until Create finishes.
  explicit TForm(TComponent* owner);
  ~TForm() override;

  // The creation protocol: constructs F, ends loading (Loaded on every owned
  // component) and runs OnCreate. An exception of OnCreate is shown as any
  // event's is and the form stays; one from F's constructor propagates.
  template <typename F>
  static F* Create(TComponent* owner) {
    F* form = new F(owner);
    form->AfterConstruction();
    return form;
  }
  void AfterConstruction();

  using TControl::Caption;
  void SetCaption(const AnsiString& caption);

  void SetVisible(bool visible) override;
  void Show();
  void Hide() { SetVisible(false); }
  // Shows the form modally; answers the modal result (mrOk, mrCancel, ...).
  // Raises EInvalidOperation when the form is visible, disabled or modal.
  int ShowModal();
  // Closes as the user's close button does (see the header).
  void Close();
  // OnCloseQuery's answer (true without a handler).
  virtual bool CloseQuery();
  // Frees the form once the event loop regains control; a form freed
  // directly before that is simply gone and the pending free is dropped.
  void Release();

  int ModalResult() const { return FModalResult; }
  // Setting a non-zero result on a modal form closes it through the close
  // query; a refusal resets it to 0.
  void SetModalResult(int result);
  bool Modal() const { return FModalLoop != nullptr; }
  // For the test seam: ends a modal loop now with result, without asking.
  void EndModal(int result);

  TWindowState WindowState() const;
  void SetWindowState(TWindowState state);
  void BringToFront();
  // The form's window is the active one.
  bool Active() const;

  TWinControl* ActiveControl() const { return FActiveControl; }
  // Raises EInvalidOperation for a control of another form or one that
  // cannot take the focus.
  void SetActiveControl(TWinControl* control);
  void FocusControl(TWinControl* control);
  // Moves the focus to the next control in tab order.
  void SelectNext(bool forward = true) { TWinControl::SelectNext(FActiveControl, forward, true); }

  bool KeyPreview() const { return FKeyPreview; }
  void SetKeyPreview(bool value) { FKeyPreview = value; }
  TMainMenu* Menu() const { return FMenu; }
  void SetMenu(TMainMenu* menu);

  TFormStyle FormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle style);
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition position) { FPosition = position; }
  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle style) { FBorderStyle = style; }
  TBorderIcons BorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons icons) { FBorderIcons = icons; }
  int ClientWidth() const override;
  int ClientHeight() const override;
  void SetClientWidth(int width);
  void SetClientHeight(int height);
  QWidget* ClientWidget() const override { return FClient; }

  // The button Enter clicks (the focused button, else the Default one) and
  // the one Esc clicks; null when none can.
  TButton* DefaultButton() const;
  TButton* CancelButton() const;

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnPaint;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

  // Called by the visual layer.
  void ActiveControlChanged(TWinControl* control);
  void ControlDestroying(TWinControl* control);
  void WindowActivated(bool active);
  void WindowResized();
  void Painted();
  bool Focusable() const override { return false; }
  void LayoutWindow();

 protected:
  void BeforeDestruction() override;
  void DefaultHandler(TMessage& message) override;
  void Notification(TComponent* component, TOperation operation) override;
  void ApplyTexts() override;
  void ApplyColor() override;
  void ApplyVisible() override {}
  void ApplyGeometry() override;
  void Resized() override;
  virtual void DoCreate();
  virtual void DoDestroy();
  virtual void DoShow();
  virtual void DoHide();
  virtual void DoClose(TCloseAction& action);

 private:
  bool CloseModal();
  void ApplyWindowState();
  void KeepOnScreen();
  // A dialog of this form's window runs its own loop: freeing the form now
  // would free the dialog under it.
  bool OwnsRunningModalWindow() const;
  void FocusFirst();

  QWidget* FClient = nullptr;
  TMainMenu* FMenu = nullptr;
  TWinControl* FActiveControl = nullptr;
  // The control that last received OnEnter (the focus really arrived).
  TWinControl* FFocusedControl = nullptr;
  TModalLoop* FModalLoop = nullptr;
  int FModalResult = 0;
  bool FCloseModalQueued = false;
  bool FKeyPreview = false;
  bool FDestroyDone = false;
  bool FReleasing = false;
  TWindowState FWindowState = wsNormal;
  TFormStyle FFormStyle = fsNormal;
  TPosition FPosition = poDesigned;
  TFormBorderStyle FBorderStyle = bsSizeable;
  TBorderIcons FBorderIcons{TBorderIcon::biSystemMenu, TBorderIcon::biMinimize, TBorderIcon::biMaximize};
};

// A form class reference: creates a form of the class it was taken from.
class TFormClass {
 public:
  TFormClass() = default;
  template <typename F>
  static TFormClass Of() {
    TFormClass result;
    result.FInfo = &F::StaticClassInfo();
    result.FCreate = [](TComponent* owner) -> TForm* { return TForm::Create<F>(owner); };
    return result;
  }
  explicit operator bool() const { return FCreate != nullptr; }
  const TClassInfo* ClassInfo() const { return FInfo; }
  // Raises EInvalidOperation when no class is assigned.
  TForm* Create(TComponent* owner) const;

 private:
  const TClassInfo* FInfo = nullptr;
  TForm* (*FCreate)(TComponent*) = nullptr;
};

// A non-visual container of components (datasets, connections) with the
// same creation protocol as a form: components created in the constructor
// are loading until Create finishes, then OnCreate runs; Free runs
// OnDestroy while everything owned is still there.
class TDataModule : public TComponent {
  VEL_PUBLISHED
 public:
  explicit TDataModule(TComponent* owner);

  template <typename D>
  static D* Create(TComponent* owner) {
    D* module = new D(owner);
    module->AfterConstruction();
    return module;
  }
  void AfterConstruction();

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;

 protected:
  void BeforeDestruction() override;

 private:
  bool FDestroyDone = false;
};

// Told when a form's modal loop starts (after OnShow) and ends; the test
// seam answers dialogs through it.
class TModalObserver {
 public:
  virtual ~TModalObserver();
  virtual void ModalStarted(TForm* form) = 0;
  virtual void ModalEnded(TForm* form) = 0;
};
// Installs observer (not owned; null removes it); answers the previous one.
TModalObserver* SetModalObserver(TModalObserver* observer);

using TExceptionEvent = TEvent<void(TObject* Sender, const Exception& E)>;

// The application: hint timing, exception handling, the event loop.
class TApplication : public TComponent {
  VEL_PUBLISHED
 public:
  TApplication();

  // The program that owns the application (the host, a stand-alone run)
  // calls this once at start: it creates the Qt application object when
  // the program has none and shows the runtime's message boxes as dialogs
  // from then on, for every library of the process.
  void Initialize();

  int HintPause() const { return FHintPause; }
  void SetHintPause(int ms) { FHintPause = ms; }
  int HintHidePause() const { return FHintHidePause; }
  void SetHintHidePause(int ms) { FHintHidePause = ms; }
  // Switching hints off hides the one showing; switching on again takes the
  // screen's current hint font.
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool value);
  TColor HintColor() const { return FHintColor; }
  void SetHintColor(TColor color) { FHintColor = color; }
  void CancelHint();

  const AnsiString& Title() const { return FTitle; }
  void SetTitle(const AnsiString& title) { FTitle = title; }
  // The running program's path.
  AnsiString ExeName() const;
  TForm* MainForm() const { return FMainForm; }
  void SetMainForm(TForm* form) { FMainForm = form; }

  // Runs the events that are waiting, then returns.
  void ProcessMessages();
  // Runs the event loop until Terminate.
  void Run();
  void Terminate();
  bool Terminated() const { return FTerminated; }

  // Shows an exception as an error box (through OnException when set); the
  // silent abort shows nothing.
  void HandleException(std::exception_ptr error);
  void ShowException(const Exception& error);

  TExceptionEvent OnException;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  int FHintPause = 500;
  int FHintHidePause = 2500;
  bool FShowHint = true;
  TColor FHintColor = clInfoBk;
  AnsiString FTitle;
  TForm* FMainForm = nullptr;
  bool FTerminated = false;
  bool FInitialized = false;
};

// The screen: forms, the global cursor and the fonts menus, hints and icons
// are drawn with.
class TScreen : public TComponent {
  VEL_PUBLISHED
 public:
  TScreen();
  ~TScreen() override;

  int Width() const;
  int Height() const;
  int PixelsPerInch() const { return kPixelsPerInch; }
  // Setting anything but crDefault shows that cursor everywhere until it is
  // set back to crDefault.
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor cursor);
  TFont* IconFont() const { return FIconFont.get(); }
  TFont* HintFont() const { return FHintFont.get(); }
  TFont* MenuFont() const { return FMenuFont.get(); }
  void SetIconFont(TFont* font) { FIconFont->Assign(font); }
  void SetHintFont(TFont* font) { FHintFont->Assign(font); }
  void SetMenuFont(TFont* font) { FMenuFont->Assign(font); }

  int FormCount() const { return static_cast<int>(FForms.size()); }
  TForm* Forms(int index) const;
  TForm* ActiveForm() const;
  TWinControl* ActiveControl() const;

  // Called by forms.
  void AddForm(TForm* form);
  void RemoveForm(TForm* form);

 private:
  std::vector<TForm*> FForms;
  TCursor FCursor = crDefault;
  std::unique_ptr<TFont> FIconFont;
  std::unique_ptr<TFont> FHintFont;
  std::unique_ptr<TFont> FMenuFont;
};

// A hint window shown at a screen position: the control hints, and any
// text a form wants to float (an over-wide list entry).
class THintWindow : public TComponent {
  VEL_PUBLISHED
 public:
  explicit THintWindow(TComponent* owner);
  ~THintWindow() override;

  TColor Color() const { return FColor; }
  void SetColor(TColor color) { FColor = color; }
  // The font texts are shown in (and whose character set decodes them).
  TFont* Font() const { return FFont.get(); }
  // Shows hint (bytes in the font's code page) with its top-left corner at
  // the screen position; an empty hint hides the window.
  void ActivateHint(int x, int y, const AnsiString& hint);
  void ReleaseHint();
  bool Showing() const;
  const AnsiString& Text() const { return FText; }
  QWidget* Widget() const { return FWindow; }

 private:
  QWidget* FWindow = nullptr;
  std::unique_ptr<TFont> FFont;
  TColor FColor = clInfoBk;
  AnsiString FText;
};

// Application-> and Screen-> reach the one application and screen, created
// on first use.
struct TApplicationRef {
  TApplication* operator->() const;
  operator TApplication*() const;
};
struct TScreenRef {
  TScreen* operator->() const;
  operator TScreen*() const;
};
inline constexpr TApplicationRef Application{};
inline constexpr TScreenRef Screen{};
