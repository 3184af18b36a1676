/*
 * flview.cpp: the FLTK view of the window platform (see flview.h). Model
 * changes mark windows to bring up to date; the marks are worked off
 * before each wait for events, so that a burst of output costs one
 * update. Events become posted messages: keys as WM_KEYDOWN and WM_KEYUP
 * (the character in lParam), menu choices as WM_COMMAND, scroll bar moves
 * as thumb positions, the close box as WM_CLOSE.
 */
#include "flview.h"

#include <unistd.h>

#include "helpview.h"
#include "textpro.h"

#include <ctype.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Help_View.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xatom.h>

#include "winplat.h"

namespace {

// The fixed font: FLTK's monospaced face, whatever family the system gives it.
const Fl_Font TextFont = FL_COURIER;
const int TextSize = 14;
const int MenuBarHeight = 25;
const int ScrollBarSize = 16;
// The least size of a window shown with no size of its own.
const int SmallestSide = 60;

int CharHeight = 16;
int CharWidth = 8;
int Descent = 4;

class HostWindow;
// The window manager's frame around a window (its _NET_FRAME_EXTENTS: what
// it adds on each side), learnt from the first window it frames; and a
// count of its changes, after which every window is placed again.
RECT Frame = {0, 0, 0, 0};
unsigned long FramesVersion = 0;
Atom FrameExtentsAtom = None;
std::map<HWND, HostWindow *> Hosts;
std::set<HWND> Dirty;
// Surfaces drawn into since the last update: each is redrawn once then,
// however many times it changed.
std::set<HWND> Drawn;
bool ApplicationActive = false;
bool FocusCheckDue = false;

// The modifiers held, as the model marks them on a virtual key.
int Modifiers() {
  int state = Fl::event_state();
  return ((state & FL_SHIFT) ? KEY_SHIFTDOWN : 0) | ((state & FL_CTRL) ? KEY_CONTROLDOWN : 0);
}

// The virtual key and the character of the key event.
void TranslateKey(int *virtualKey, int *character) {
  int key = Fl::event_key();
  bool control = (Fl::event_state() & FL_CTRL) != 0;
  *character = 0;
  switch (key) {
    case FL_Shift_L:
    case FL_Shift_R: *virtualKey = VK_SHIFT; return;
    case FL_Control_L:
    case FL_Control_R: *virtualKey = VK_CONTROL; return;
    case FL_BackSpace: *virtualKey = VK_BACK; *character = 8; return;
    case FL_Tab: *virtualKey = VK_TAB; *character = 9; return;
    case FL_Enter:
    case FL_KP_Enter:
      *virtualKey = VK_RETURN;
      *character = control ? 10 : 13;
      return;
    case FL_Escape: *virtualKey = VK_ESCAPE; *character = 27; return;
    case FL_Pause:
      if (control) {
        *virtualKey = VK_CANCEL;
        *character = 3;
        return;
      }
      break;
    default: break;
  }
  *virtualKey = VK_OTHER;
  if ((key > 0) && (key < 128) && isalpha(key)) {
    *virtualKey = toupper(key);
    if (control) {
      *character = toupper(key) & 0x1F;
      return;
    }
  }
  const char *text = Fl::event_text();
  if ((Fl::event_length() == 1) && (static_cast<unsigned char>(text[0]) < 128)) *character = text[0];
}

class Client : public Fl_Widget {
 public:
  Client(HWND hwnd) : Fl_Widget(0, 0, 1, 1), hwnd_(hwnd) {}

  void draw() override {
    fl_push_clip(x(), y(), w(), h());
    fl_color(FL_WHITE);
    fl_rectf(x(), y(), w(), h());
    fl_font(TextFont, TextSize);
    fl_color(FL_BLACK);
    int count = GetSurfaceTextCount(hwnd_);
    for (int i = 0; i < count; i++) {
      int tx, ty;
      const char *text = GetSurfaceText(hwnd_, i, &tx, &ty);
      // Only what can show is drawn: the server refuses a request for a
      // very long run of text.
      if ((tx >= w()) || (ty >= h())) continue;
      size_t length = strlen(text);
      size_t fits = static_cast<size_t>((w() - tx) / CharWidth + 2);
      fl_draw(text, static_cast<int>((length < fits) ? length : fits), x() + tx, y() + ty + CharHeight - Descent);
    }
    if ((GetCaretWindow() == hwnd_) && IsCaretShown()) {
      int cx, cy;
      GetCaretPos(&cx, &cy);
      fl_rectf(x() + cx, y() + cy, 1, CharHeight);
    }
    fl_pop_clip();
  }

  int handle(int event) override {
    switch (event) {
      case FL_FOCUS:
        HostFocusChanged(hwnd_);
        if (!ApplicationActive) {
          ApplicationActive = true;
          for (auto &entry : Hosts) PostMessage(entry.first, WM_ACTIVATEAPP, 1, 0);
        }
        return 1;
      case FL_UNFOCUS:
        FocusCheckDue = true;
        return 1;
      case FL_PUSH:
        take_focus();
        return 1;
      case FL_ENTER:
      case FL_MOVE:
        PostMessage(hwnd_, WM_SETCURSOR, 0, 0);
        return 1;
      case FL_KEYDOWN:
      case FL_KEYUP: {
        // Alt combinations are left to the menu bar's mnemonics.
        if (Fl::event_state() & FL_ALT) return 0;
        int virtualKey, character;
        TranslateKey(&virtualKey, &character);
        PostMessage(hwnd_, (event == FL_KEYDOWN) ? WM_KEYDOWN : WM_KEYUP,
                    static_cast<WPARAM>(virtualKey | Modifiers()), (event == FL_KEYDOWN) ? character : 0);
        return 1;
      }
      case FL_PASTE:
        // The clipboard's text asked for by RequestHostClipboard; none
        // when the owner offered an empty one. The toolkit's buffer is
        // as long as the event says: it need not end with a NUL.
        HostClipboardText(hwnd_, (Fl::event_length() > 0) ? Fl::event_text() : NULL,
                          static_cast<size_t>((Fl::event_length() > 0) ? Fl::event_length() : 0));
        return 1;
      case FL_MOUSEWHEEL: {
        int dy = Fl::event_dy();
        for (int i = 0; i < 3 * abs(dy); i++)
          PostMessage(hwnd_, WM_VSCROLL, (dy > 0) ? SB_LINEDOWN : SB_LINEUP, 0);
        return 1;
      }
      default:
        return Fl_Widget::handle(event);
    }
  }

 private:
  HWND hwnd_;
};

class HostWindow : public Fl_Double_Window {
 public:
  explicit HostWindow(HWND hwnd) : Fl_Double_Window(0, 0, SmallestSide, SmallestSide), hwnd(hwnd) {
    begin();
    client = new Client(hwnd);
    vertical = new Fl_Scrollbar(0, 0, ScrollBarSize, ScrollBarSize);
    vertical->type(FL_VERTICAL);
    vertical->callback(ScrollMoved, this);
    horizontal = new Fl_Scrollbar(0, 0, ScrollBarSize, ScrollBarSize);
    horizontal->type(FL_HORIZONTAL);
    horizontal->callback(ScrollMoved, this);
    bar = new Fl_Menu_Bar(0, 0, SmallestSide, MenuBarHeight);
    // The popups whose titles begin with a backspace, at the bar's right end.
    rightBar = new Fl_Menu_Bar(0, 0, SmallestSide, MenuBarHeight);
    rightBar->hide();
    end();
    resizable(client);
    callback(Closed, this);
    size_range(SmallestSide, SmallestSide);
  }

  void Layout() {
    bool menu = GetMenu(hwnd) != 0;
    UINT style = GetWindowStyle(hwnd);
    bool hasVertical = (style & WS_VSCROLL) != 0;
    bool hasHorizontal = (style & WS_HSCROLL) != 0;
    if (hasVertical) vertical->show();
    else vertical->hide();
    if (hasHorizontal) horizontal->show();
    else horizontal->hide();
    int top = menu ? MenuBarHeight : 0;
    int cw = w() - (hasVertical ? ScrollBarSize : 0);
    int ch = h() - top - (hasHorizontal ? ScrollBarSize : 0);
    int right = 0;
    if (menu && (rightBar->size() > 1)) {
      fl_font(rightBar->textfont(), rightBar->textsize());
      for (const Fl_Menu_Item *item = rightBar->menu(); (item != NULL) && (item->text != NULL); item = item->next())
        right += static_cast<int>(fl_width(item->label())) + 20;
      if (right > w() / 2) right = w() / 2;
    }
    if (menu) bar->resize(0, 0, w() - right, MenuBarHeight);
    if (right > 0) {
      rightBar->resize(w() - right, 0, right, MenuBarHeight);
      rightBar->show();
    } else {
      rightBar->hide();
    }
    client->resize(0, top, (cw > 0) ? cw : 1, (ch > 0) ? ch : 1);
    vertical->resize(w() - ScrollBarSize, top, ScrollBarSize, (ch > 0) ? ch : 1);
    horizontal->resize(0, h() - ScrollBarSize, (cw > 0) ? cw : 1, ScrollBarSize);
  }

  // Puts the outer frame at the model's rectangle: the client goes inside
  // the window manager's frame (none without one). Once shown, the X
  // window is moved itself, since the toolkit nudges a new window off the
  // screen's edges to make room for a frame it guesses at.
  void Place() {
    int x = placed.left + Frame.left, y = placed.top + Frame.top;
    int width = placed.right - placed.left - Frame.left - Frame.right;
    int height = placed.bottom - placed.top - Frame.top - Frame.bottom;
    if (width < SmallestSide) width = SmallestSide;
    if (height < SmallestSide) height = SmallestSide;
    if (shown() && ((width != w()) || (height != h())) && (placedWidth != -1)) {
      staleWidth = w();
      staleHeight = h();
    }
    placedWidth = width;
    placedHeight = height;
    resize(x, y, width, height);
    if (shown()) {
      XMoveResizeWindow(fl_display, fl_xid(this), x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
      XFlush(fl_display);
    }
  }

  void resize(int x, int y, int width, int height) override {
    Fl_Double_Window::resize(x, y, width, height);
    Layout();
    // The server may still report the size of an earlier placement after
    // a new one was asked for: that is no resize by the user.
    bool stale = (width == staleWidth) && (height == staleHeight) &&
                 ((width != placedWidth) || (height != placedHeight));
    if (!syncing && (width == placedWidth) && (height == placedHeight)) staleWidth = staleHeight = -1;
    if (!syncing && !stale) HostClientResized(hwnd, client->w(), client->h());
  }

  int handle(int event) override {
    if (!syncing && shown()) {
      if (event == FL_HIDE) HostMinimized(hwnd, TRUE);
      else if (event == FL_SHOW) HostMinimized(hwnd, FALSE);
    }
    return Fl_Double_Window::handle(event);
  }

  static void Closed(Fl_Widget *, void *data) {
    // Escape is a key for the terminal, not the close box.
    if ((Fl::event() == FL_SHORTCUT) && (Fl::event_key() == FL_Escape)) return;
    PostMessage(static_cast<HostWindow *>(data)->hwnd, WM_CLOSE, 0, 0);
  }

  static void ScrollMoved(Fl_Widget *widget, void *data) {
    HostWindow *host = static_cast<HostWindow *>(data);
    Fl_Scrollbar *scroll = static_cast<Fl_Scrollbar *>(widget);
    UINT message = (scroll == host->vertical) ? WM_VSCROLL : WM_HSCROLL;
    PostMessage(host->hwnd, message, SB_THUMBTRACK, static_cast<LPARAM>(scroll->value()));
    host->scrollDirty = true;
  }

  static void MenuChosen(Fl_Widget *widget, void *data) {
    HostWindow *host = static_cast<HostWindow *>(widget->window());
    PostMessage(host->hwnd, WM_COMMAND, static_cast<WPARAM>(reinterpret_cast<intptr_t>(data)), 0);
  }

  HWND hwnd;
  Client *client;
  Fl_Scrollbar *vertical, *horizontal;
  Fl_Menu_Bar *bar, *rightBar;
  bool syncing = false;
  bool scrollDirty = false;
  unsigned long menuChanges = ~0UL;
  std::string title;
  RECT placed = {-1, -1, -1, -1};
  unsigned long framesPlaced = 0;
  // The size last placed, and the one before it while the server may
  // still report it.
  int placedWidth = -1, placedHeight = -1, staleWidth = -1, staleHeight = -1;
};

// A modal dialog: one FLTK widget per control. Clicks post the control's
// command; edits go to the model's text at once, as the dialog procedure
// reads them when it is told of a click.
class DialogWindow : public Fl_Double_Window {
 public:
  explicit DialogWindow(HWND hwnd) : Fl_Double_Window(SmallestSide, SmallestSide), hwnd(hwnd) {
    begin();
    DIALOGCONTROL control;
    for (int i = 0; GetDialogControl(hwnd, i, &control); i++) {
      Fl_Widget *widget;
      switch (control.kind) {
        case CONTROL_DEFPUSHBUTTON:
          widget = new Fl_Return_Button(control.x, control.y, control.cx, control.cy);
          break;
        case CONTROL_BUTTON: widget = new Fl_Button(control.x, control.y, control.cx, control.cy); break;
        case CONTROL_CHECKBOX: widget = new Fl_Check_Button(control.x, control.y, control.cx, control.cy); break;
        case CONTROL_EDIT: {
          Fl_Input *input = new Fl_Input(control.x, control.y, control.cx, control.cy);
          input->when(FL_WHEN_CHANGED);
          widget = input;
          break;
        }
        case CONTROL_LISTBOX: {
          Fl_Hold_Browser *list = new Fl_Hold_Browser(control.x, control.y, control.cx, control.cy);
          list->format_char(0);
          list->has_scrollbar(Fl_Browser_::VERTICAL_ALWAYS);
          widget = list;
          break;
        }
        case CONTROL_COMBOBOX: widget = new Fl_Choice(control.x, control.y, control.cx, control.cy); break;
        case CONTROL_ICON: {
          Fl_Box *icon = new Fl_Box(FL_UP_BOX, control.x, control.y, control.cx, control.cy, "V");
          icon->labelfont(FL_BOLD);
          icon->labelsize(20);
          widget = icon;
          break;
        }
        default: {
          if (control.style & SS_ETCHEDHORZ) {
            widget = new Fl_Box(FL_ENGRAVED_FRAME, control.x, control.y, control.cx, 2, NULL);
            break;
          }
          Fl_Box *text = new Fl_Box(control.x, control.y, control.cx, control.cy);
          text->align(((control.style & SS_CENTER) ? FL_ALIGN_CENTER : FL_ALIGN_LEFT) | FL_ALIGN_INSIDE);
          widget = text;
          break;
        }
      }
      if ((control.kind != CONTROL_ICON) && (control.kind != CONTROL_LISTBOX) && (control.kind != CONTROL_COMBOBOX) &&
          (control.kind != CONTROL_STATIC))
        widget->copy_label(control.text);
      if (control.kind == CONTROL_EDIT) {
        widget->label(NULL);
        static_cast<Fl_Input *>(widget)->value(control.text);
      }
      bool list = (control.kind == CONTROL_LISTBOX) || (control.kind == CONTROL_COMBOBOX);
      widget->callback((control.kind == CONTROL_EDIT) ? Edited : list ? Selected : Clicked,
                       reinterpret_cast<void *>(static_cast<intptr_t>(control.id)));
      widgets.push_back(widget);
    }
    end();
    set_modal();
    callback(Closed, this);
  }

  // Brings the widgets to the model's texts and states.
  void SyncControls() {
    DIALOGCONTROL control;
    for (int i = 0; GetDialogControl(hwnd, i, &control) && (static_cast<size_t>(i) < widgets.size()); i++) {
      Fl_Widget *widget = widgets[static_cast<size_t>(i)];
      if (control.enabled) widget->activate();
      else widget->deactivate();
      if (control.visible) widget->show();
      else widget->hide();
      if (control.kind == CONTROL_LISTBOX) {
        Fl_Hold_Browser *list = static_cast<Fl_Hold_Browser *>(widget);
        // The entries are made again only when they changed, so that the
        // list keeps its place while buttons change around it.
        bool same = (list->size() == control.itemCount);
        for (int item = 0; same && (item < control.itemCount); item++) {
          char *text = ListGetText(hwnd, control.id, item);
          const char *shown = list->text(item + 1);
          same = (strcmp((text != NULL) ? text : "", (shown != NULL) ? shown : "") == 0);
          free(text);
        }
        if (!same) {
          int top = list->topline();
          list->clear();
          for (int item = 0; item < control.itemCount; item++) {
            char *text = ListGetText(hwnd, control.id, item);
            list->add((text != NULL) ? text : "");
            free(text);
          }
          if ((top >= 1) && (top <= list->size())) list->topline(top);
        }
        if (control.selection >= 0) {
          if (list->value() != control.selection + 1) list->select(control.selection + 1);
          if (!list->displayed(control.selection + 1)) list->middleline(control.selection + 1);
        } else if (list->value() != 0) {
          list->deselect();
        }
      } else if (control.kind == CONTROL_COMBOBOX) {
        Fl_Choice *choice = static_cast<Fl_Choice *>(widget);
        choice->clear();
        for (int item = 0; item < control.itemCount; item++) {
          char *text = ListGetText(hwnd, control.id, item);
          std::string escaped;
          for (const char *c = (text != NULL) ? text : ""; *c != '\0'; c++) {
            if ((*c == '/') || (*c == '\\') || (*c == '&') || (*c == '_')) escaped += '\\';
            escaped += *c;
          }
          choice->add(escaped.c_str());
          free(text);
        }
        if (control.selection >= 0) choice->value(control.selection);
      } else if (control.kind == CONTROL_EDIT) {
        Fl_Input *input = static_cast<Fl_Input *>(widget);
        int limit = (control.limit > 0) ? control.limit : 32767;
        if (input->maximum_size() != limit) input->maximum_size(limit);
        if (strcmp(input->value(), control.text) != 0) input->value(control.text);
      } else if (control.kind != CONTROL_ICON) {
        // A static text shows its mnemonic marker as FLTK's buttons do:
        // drawn underlined, never as an ampersand.
        std::string label = control.text;
        if (control.kind == CONTROL_STATIC) {
          std::string plain;
          for (size_t c = 0; c < label.size(); c++) {
            if ((label[c] == '&') && (c + 1 < label.size()) && (label[c + 1] != '&')) continue;
            plain += label[c];
          }
          label = plain;
        }
        if ((widget->label() == NULL) || (label != widget->label())) widget->copy_label(label.c_str());
        if (control.kind == CONTROL_CHECKBOX) static_cast<Fl_Check_Button *>(widget)->value(control.checked);
      }
    }
  }

  void FocusControl(int id) {
    DIALOGCONTROL control;
    for (int i = 0; GetDialogControl(hwnd, i, &control) && (static_cast<size_t>(i) < widgets.size()); i++) {
      if (control.id == id) widgets[static_cast<size_t>(i)]->take_focus();
    }
  }

  // The keys go to the dialog that has the focus (a nested dialog's
  // owner gets it back when the nested one ends).
  void FocusFirstControl() {
    for (Fl_Widget *widget : widgets) {
      if (widget->visible() && widget->active() && widget->visible_focus() && widget->take_focus()) return;
    }
  }

  // The letter a control's text marks with an ampersand, lower case; 0
  // for none.
  static int MnemonicOf(const char *text) {
    for (const char *c = text; (c != NULL) && (*c != '\0'); c++) {
      if (*c != '&') continue;
      if (c[1] != '&') return tolower(static_cast<unsigned char>(c[1]));
      c++;
    }
    return 0;
  }

  // A mnemonic key that several controls share moves the focus to the
  // next of them after the focused control and presses none, so that
  // Alt+C in a dialog with "&Command Completion Dialog" and "&Cancel" never
  // cancels by surprise; a static text's mnemonic stands for the control
  // after it. A mnemonic of one button or box is FLTK's own shortcut.
  int handle(int event) override {
    if ((event == FL_SHORTCUT) && !Fl::event_state(FL_CTRL | FL_META)) {
      int key = Fl::event_key();
      // A letter typed in a list is the list's key, never a button's.
      if (!Fl::event_state(FL_ALT) && (dynamic_cast<Fl_Browser_ *>(Fl::focus()) != NULL) && (key > 0) &&
          (key < 128) && (isalnum(key) != 0))
        return 1;
      if ((key > 0) && (key < 128) && (isalnum(key) != 0)) {
        std::vector<size_t> sharing;
        bool fromStatic = false;
        DIALOGCONTROL control;
        for (int i = 0; GetDialogControl(hwnd, i, &control) && (static_cast<size_t>(i) < widgets.size()); i++) {
          if (MnemonicOf(control.text) != tolower(key)) continue;
          size_t target = static_cast<size_t>(i);
          if (control.kind == CONTROL_STATIC) {
            target++;
            fromStatic = true;
          }
          if ((target < widgets.size()) && widgets[target]->visible() && widgets[target]->active())
            sharing.push_back(target);
        }
        if ((sharing.size() > 1) || ((sharing.size() == 1) && fromStatic)) {
          size_t focused = widgets.size();
          for (size_t i = 0; i < widgets.size(); i++) {
            if ((Fl::focus() == widgets[i]) || ((Fl::focus() != NULL) && widgets[i]->contains(Fl::focus())))
              focused = i;
          }
          size_t next = sharing.front();
          for (size_t candidate : sharing) {
            if ((focused < widgets.size()) && (candidate > focused)) {
              next = candidate;
              break;
            }
          }
          widgets[next]->take_focus();
          return 1;
        }
      }
    }
    return Fl_Double_Window::handle(event);
  }

  static void Clicked(Fl_Widget *widget, void *data) {
    DialogWindow *dialog = static_cast<DialogWindow *>(widget->window());
    PostMessage(dialog->hwnd, WM_COMMAND, static_cast<WPARAM>(reinterpret_cast<intptr_t>(data)), 0);
  }

  static void Selected(Fl_Widget *widget, void *data) {
    DialogWindow *dialog = static_cast<DialogWindow *>(widget->window());
    int id = static_cast<int>(reinterpret_cast<intptr_t>(data));
    Fl_Choice *choice = dynamic_cast<Fl_Choice *>(widget);
    int index = (choice != NULL) ? choice->value() : static_cast<Fl_Hold_Browser *>(widget)->value() - 1;
    if (index < 0) return;
    HostListSelect(dialog->hwnd, id, index, ((choice == NULL) && Fl::event_clicks()) ? TRUE : FALSE);
  }

  static void Edited(Fl_Widget *widget, void *data) {
    DialogWindow *dialog = static_cast<DialogWindow *>(widget->window());
    HostSetDlgItemText(dialog->hwnd, static_cast<int>(reinterpret_cast<intptr_t>(data)),
                       static_cast<Fl_Input *>(widget)->value());
  }

  static void Closed(Fl_Widget *, void *data) {
    PostMessage(static_cast<DialogWindow *>(data)->hwnd, WM_CLOSE, 0, 0);
  }

  HWND hwnd;
  std::vector<Fl_Widget *> widgets;
  unsigned long focusRequests = 0;
};
std::map<HWND, DialogWindow *> Dialogs;

void SyncDialog(HWND hwnd) {
  DialogWindow *&dialog = Dialogs[hwnd];
  if (dialog == NULL) {
    dialog = new DialogWindow(hwnd);
    RECT rect;
    GetWindowRect(hwnd, &rect);
    dialog->resize(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  }
  std::string title = GetWindowTitle(hwnd);
  if ((dialog->label() == NULL) || (title != dialog->label())) dialog->copy_label(title.c_str());
  dialog->SyncControls();
  if (IsWindowVisible(hwnd) && !dialog->shown()) {
    dialog->show();
    if (GetFocus() == hwnd) dialog->FocusFirstControl();
  } else if (!IsWindowVisible(hwnd) && dialog->shown()) {
    dialog->hide();
  }
  unsigned long requests;
  int id = GetDlgItemFocus(hwnd, &requests);
  if ((requests != dialog->focusRequests) && dialog->shown()) {
    dialog->focusRequests = requests;
    dialog->FocusControl(id);
  }
}

// The shortcut shown for an accelerator text such as "Ctrl+Shift+C".
int ShortcutOf(const std::string &text) {
  int shortcut = 0;
  std::string rest = text;
  for (;;) {
    if (rest.rfind("Ctrl+", 0) == 0) {
      shortcut |= FL_CTRL;
      rest = rest.substr(5);
    } else if (rest.rfind("Shift+", 0) == 0) {
      shortcut |= FL_SHIFT;
      rest = rest.substr(6);
    } else {
      break;
    }
  }
  if ((rest.size() != 1) || (shortcut == 0)) return 0;
  return shortcut | tolower(static_cast<unsigned char>(rest[0]));
}

// A menu label for FLTK's item paths: slashes and backslashes escaped,
// the accelerator text split off, a leading backspace dropped.
std::string LabelOf(const char *text, int *shortcut) {
  std::string label = text;
  if (!label.empty() && (label[0] == '\b')) label.erase(0, 1);
  *shortcut = 0;
  size_t tab = label.find('\t');
  if (tab != std::string::npos) {
    *shortcut = ShortcutOf(label.substr(tab + 1));
    label.erase(tab);
  }
  while (!label.empty() && (label.back() == ' ')) label.pop_back();
  std::string escaped;
  for (char c : label) {
    if ((c == '/') || (c == '\\')) escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// A top-level popup whose title begins with a backspace, and every one
// after it, goes to the right-hand bar (right, when given).
void AddItems(Fl_Menu_Bar *bar, HMENU menu, const std::string &path, Fl_Menu_Bar *right = NULL) {
  int count = GetMenuItemCount(menu);
  int lastIndex = -1;
  for (int i = 0; i < count; i++) {
    UINT flags = GetMenuItemFlags(menu, i);
    const char *text = GetMenuItemText(menu, i);
    if ((right != NULL) && (text != NULL) && (text[0] == '\b')) {
      bar = right;
      right = NULL;
      lastIndex = -1;
    }
    if (flags & MF_SEPARATOR) {
      if (lastIndex >= 0) bar->mode(lastIndex, bar->mode(lastIndex) | FL_MENU_DIVIDER);
      continue;
    }
    int shortcut;
    std::string item = path + LabelOf(GetMenuItemText(menu, i), &shortcut);
    int mode = (flags & MF_GRAYED) ? FL_MENU_INACTIVE : 0;
    if (flags & MF_POPUP) {
      lastIndex = bar->add(item.c_str(), 0, NULL, NULL, mode | FL_SUBMENU);
      AddItems(bar, GetSubMenu(menu, i), item + "/");
    } else {
      if (flags & MF_CHECKED) mode |= FL_MENU_TOGGLE | FL_MENU_VALUE;
      // The shortcut is shown only: keys reach the model's accelerators.
      lastIndex = bar->add(item.c_str(), 0, HostWindow::MenuChosen,
                           reinterpret_cast<void *>(static_cast<intptr_t>(GetMenuItemID(menu, i))), mode);
      if (shortcut != 0) const_cast<Fl_Menu_Item *>(&bar->menu()[lastIndex])->shortcut_ = shortcut;
    }
  }
}

void SetScrollBar(Fl_Scrollbar *scroll, HWND hwnd, int which) {
  int minimum, maximum;
  GetScrollRange(hwnd, which, &minimum, &maximum);
  int position = GetScrollPos(hwnd, which);
  int total = maximum - minimum + 1;
  int window = (total > 10) ? total / 10 : 1;
  scroll->value(position, window, minimum, total + window - 1);
  scroll->linesize(1);
}

void Sync(HWND hwnd) {
  if (!IsWindow(hwnd)) return;
  if (IsDialog(hwnd)) {
    SyncDialog(hwnd);
    return;
  }
  HostWindow *&host = Hosts[hwnd];
  if (host == NULL) host = new HostWindow(hwnd);
  host->syncing = true;

  std::string title = GetWindowTitle(hwnd);
  if (title != host->title) {
    host->title = title;
    host->copy_label(title.c_str());
  }

  HMENU menu = GetMenu(hwnd);
  if (menu == 0) {
    host->bar->hide();
    host->rightBar->hide();
  } else if (GetMenuChangeCount() != host->menuChanges) {
    host->menuChanges = GetMenuChangeCount();
    host->bar->clear();
    host->rightBar->clear();
    AddItems(host->bar, menu, "", host->rightBar);
    host->bar->show();
    host->bar->redraw();
  }

  RECT rect;
  GetWindowRect(hwnd, &rect);
  bool place = (memcmp(&rect, &host->placed, sizeof(rect)) != 0) || (host->framesPlaced != FramesVersion);
  if (place) {
    host->placed = rect;
    host->framesPlaced = FramesVersion;
    host->Place();
  }

  SetScrollBar(host->vertical, hwnd, SB_VERT);
  SetScrollBar(host->horizontal, hwnd, SB_HORZ);
  host->Layout();

  if (IsWindowVisible(hwnd)) {
    if (!host->shown()) {
      host->show();
      host->Place();
      HostClientResized(hwnd, host->client->w(), host->client->h());
    }
    if (IsIconic(hwnd)) host->iconize();
  } else if (host->shown()) {
    host->hide();
  }
  host->syncing = false;
}

void SyncAll() {
  // An item grayed or checked without a redraw of the bar still shows.
  static unsigned long menuChanges = 0;
  if (GetMenuChangeCount() != menuChanges) {
    menuChanges = GetMenuChangeCount();
    for (auto &entry : Hosts) {
      if (GetMenu(entry.first) != 0) Dirty.insert(entry.first);
    }
  }
  std::set<HWND> dirty = std::move(Dirty);
  Dirty.clear();
  for (HWND hwnd : dirty) Sync(hwnd);
  for (HWND hwnd : Drawn) {
    auto it = Hosts.find(hwnd);
    if (it != Hosts.end()) it->second->client->redraw();
  }
  Drawn.clear();
  for (auto &entry : Hosts) {
    if (entry.second->scrollDirty) {
      entry.second->scrollDirty = false;
      SetScrollBar(entry.second->vertical, entry.first, SB_VERT);
      SetScrollBar(entry.second->horizontal, entry.first, SB_HORZ);
    }
  }
  if (FocusCheckDue) {
    FocusCheckDue = false;
    if ((Fl::focus() == NULL) && ApplicationActive) {
      ApplicationActive = false;
      for (auto &entry : Hosts) PostMessage(entry.first, WM_ACTIVATEAPP, 0, 0);
    }
  }
}

void Wait(int block) {
  static auto lastCheck = std::chrono::steady_clock::now();
  if (block) {
    SyncAll();
    Fl::wait(1e20);
    lastCheck = std::chrono::steady_clock::now();
    return;
  }
  // While the kernel works it asks after every loop turn and rule
  // firing; the display is looked at every few milliseconds only, and the
  // clock itself read on every 32nd call.
  static unsigned calls = 0;
  if ((++calls & 31) != 0) return;
  auto now = std::chrono::steady_clock::now();
  if (now - lastCheck < std::chrono::milliseconds(8)) return;
  lastCheck = now;
  SyncAll();
  Fl::check();
}

void WindowChanged(HWND hwnd) { Dirty.insert(hwnd); }

void SurfaceChanged(HWND hwnd) { Drawn.insert(hwnd); }

void WindowDestroyed(HWND hwnd) {
  Dirty.erase(hwnd);
  Drawn.erase(hwnd);
  auto dialog = Dialogs.find(hwnd);
  if (dialog != Dialogs.end()) {
    dialog->second->hide();
    Fl::delete_widget(dialog->second);
    Dialogs.erase(dialog);
    return;
  }
  auto it = Hosts.find(hwnd);
  if (it == Hosts.end()) return;
  it->second->hide();
  Fl::delete_widget(it->second);
  Hosts.erase(it);
}

Fl_Cursor CursorOf(HCURSOR cursor) {
  std::string name = GetCursorName(cursor);
  if (name == "VORLA_QUERY") return FL_CURSOR_HELP;
  if (name.rfind("CURSOR", 0) == 0) return FL_CURSOR_WAIT;
  return FL_CURSOR_DEFAULT;
}

void CursorChanged(HCURSOR cursor) {
  for (auto &entry : Hosts) {
    if (entry.second->shown()) entry.second->cursor(CursorOf(cursor));
  }
}

struct TimerKey {
  HWND hwnd;
  UINT id;
  double seconds;
};
std::map<std::pair<HWND, UINT>, TimerKey *> Timers;

void TimerWentOff(void *data) {
  TimerKey *key = static_cast<TimerKey *>(data);
  HostTimerFired(key->hwnd, key->id);
  Fl::repeat_timeout(key->seconds, TimerWentOff, data);
}

void TimerChanged(HWND hwnd, UINT id, UINT milliseconds) {
  auto it = Timers.find({hwnd, id});
  if (it != Timers.end()) {
    Fl::remove_timeout(TimerWentOff, it->second);
    delete it->second;
    Timers.erase(it);
  }
  if (milliseconds == 0) return;
  TimerKey *key = new TimerKey{hwnd, id, milliseconds / 1000.0};
  Timers[{hwnd, id}] = key;
  Fl::add_timeout(key->seconds, TimerWentOff, key);
}

int ShowMessageBox(HWND, const char *text, const char *caption, UINT) {
  SyncAll();
  fl_message_title(caption);
  fl_alert("%s", text);
  return IDOK;
}

void Beep() { fl_beep(FL_BEEP_DEFAULT); }

void FocusChanged(HWND hwnd) {
  auto dialog = Dialogs.find(hwnd);
  if (dialog != Dialogs.end()) {
    if (dialog->second->shown()) dialog->second->FocusFirstControl();
    return;
  }
  auto it = Hosts.find(hwnd);
  if ((it != Hosts.end()) && it->second->shown()) it->second->client->take_focus();
}

// The help viewer: one window over the page made from the help file,
// rebuilt when the file changes.
Fl_Double_Window *HelpWindow = NULL;
Fl_Help_View *HelpView = NULL;
std::string HelpShownFile;

void ShowHelp(HWND, UINT command, const char *key) {
  if (command == HELP_QUIT) {
    if (HelpWindow != NULL) HelpWindow->hide();
    return;
  }
  const char *file = (help_file != NULL) ? help_file : "vorla.hlp";
  if (HelpWindow == NULL) {
    HelpWindow = new Fl_Double_Window(560, 480, "VORLA Help");
    HelpView = new Fl_Help_View(0, 0, 560, 480);
    HelpView->textfont(FL_HELVETICA);
    HelpWindow->resizable(HelpView);
    HelpWindow->end();
  }
  if (HelpShownFile != file) {
    char *html = BuildHelpHtml(file);
    if (html == NULL) {
      std::string missing = "<html><body><h1>VORLA Help</h1><p>The help file cannot be read.</p></body></html>";
      HelpView->value(missing.c_str());
      HelpShownFile.clear();
    } else {
      HelpView->value(html);
      free(html);
      HelpShownFile = file;
    }
  }
  HelpWindow->show();
  if ((command == HELP_KEY) && (key != NULL)) {
    char *anchor = HelpAnchor(key);
    HelpView->topline(anchor);
    free(anchor);
  } else {
    HelpView->topline(0);
  }
}

// The file chooser: FLTK's, with the model's filters as its patterns.
char *ChooseHostFile(HWND, const char *title, const char *pattern, int kind) {
  SyncAll();
  std::string filters;
  const char *line = pattern;
  while (*line != '\0') {
    const char *end = strchr(line, '\n');
    std::string entry = (end != NULL) ? std::string(line, static_cast<size_t>(end - line)) : std::string(line);
    size_t tab = entry.find('\t');
    if (tab != std::string::npos) {
      std::string name = entry.substr(0, tab);
      size_t paren = name.find('(');
      if (paren != std::string::npos) name = name.substr(0, paren);
      while (!name.empty() && (name.back() == ' ')) name.pop_back();
      if (!filters.empty()) filters += '\t';
      filters += name + " (" + entry.substr(tab + 1) + ")";
    }
    if (end == NULL) break;
    line = end + 1;
  }
  Fl_File_Chooser chooser(".", filters.c_str(), (kind == CHOOSE_SAVE) ? Fl_File_Chooser::CREATE : Fl_File_Chooser::SINGLE,
                          title);
  chooser.show();
  while (chooser.shown()) Fl::wait();
  const char *chosen = chooser.value();
  if ((chosen == NULL) || (chosen[0] == '\0')) return NULL;
  if ((kind == CHOOSE_SAVE) && (access(chosen, F_OK) == 0)) {
    fl_message_title(title);
    if (fl_choice("%s already exists.\nDo you want to replace it?", "No", "Yes", NULL, chosen) != 1) return NULL;
  }
  return strdup(chosen);
}

// The desktop's clipboard. Its text is asked of the owner into a property
// of a window of our own and read here, in pieces when the owner sends it
// in parts (ICCCM's INCR transfer), so that a text of any length comes
// whole and with its length; the toolkit's own paste is not used for it.
// The answer comes later, through the event loop: an owner without text
// answers with no property. Whether there is text at all is not asked of
// the owner (that would wait for its answer and drop the events that come
// meanwhile): a clipboard with an owner may hold text, and FLTK tells
// when the owner changes.
Atom ClipboardAtom = None;
Atom Utf8Atom = None;
Atom IncrAtom = None;
Atom PasteProperty = None;
Window PasteWindow = None;

struct PasteTransfer {
  HWND receiver = 0;
  Atom target = None;
  bool pending = false;
  bool incremental = false;
  std::string text;
};
PasteTransfer Paste;

void FinishPaste(bool hasText) {
  HWND receiver = Paste.receiver;
  std::string text;
  text.swap(Paste.text);
  Paste = PasteTransfer();
  HostClipboardText(receiver, hasText ? text.data() : NULL, hasText ? text.size() : 0);
}

void AskOwner(Atom target) {
  Paste.target = target;
  XConvertSelection(fl_display, ClipboardAtom, target, PasteProperty, PasteWindow, CurrentTime);
  XFlush(fl_display);
}

// Reads the property whole (deleting it, which tells an incremental
// sender to go on); its type in *type. False when it cannot be read.
bool TakeProperty(Atom *type) {
  long offset = 0;
  for (;;) {
    int format;
    unsigned long count, remaining;
    unsigned char *data = NULL;
    if (XGetWindowProperty(fl_display, PasteWindow, PasteProperty, offset, 1L << 20, False, AnyPropertyType, type,
                           &format, &count, &remaining, &data) != Success) {
      return false;
    }
    size_t bytes = count * static_cast<size_t>(format / 8);
    if ((*type != IncrAtom) && (data != NULL)) Paste.text.append(reinterpret_cast<char *>(data), bytes);
    if (data != NULL) XFree(data);
    offset += static_cast<long>(bytes / 4);
    if ((remaining == 0) || (bytes == 0)) break;
  }
  XDeleteProperty(fl_display, PasteWindow, PasteProperty);
  XFlush(fl_display);
  return true;
}

// Reads a window's frame extents; false when it has none.
bool ReadFrameExtents(Window window, RECT *frame) {
  Atom type;
  int format;
  unsigned long count, remaining;
  unsigned char *data = NULL;
  if ((XGetWindowProperty(fl_display, window, FrameExtentsAtom, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                          &remaining, &data) != Success) ||
      (data == NULL)) {
    return false;
  }
  bool got = (format == 32) && (count == 4);
  if (got) {
    const long *sides = reinterpret_cast<const long *>(data);
    // left, right, top, bottom
    *frame = RECT{static_cast<int>(sides[0]), static_cast<int>(sides[2]), static_cast<int>(sides[1]),
                  static_cast<int>(sides[3])};
  }
  XFree(data);
  return got;
}

int FrameEvents(void *event, void *) {
  XEvent *xevent = static_cast<XEvent *>(event);
  if ((xevent->type != PropertyNotify) || (xevent->xproperty.atom != FrameExtentsAtom)) return 0;
  RECT frame;
  if (!ReadFrameExtents(xevent->xproperty.window, &frame)) return 0;
  if (memcmp(&frame, &Frame, sizeof(frame)) != 0) {
    Frame = frame;
    FramesVersion++;
    SetPlatformFrame(frame.left, frame.top, frame.right, frame.bottom);
    // Each window is placed again inside the frame; until then the sizes
    // the server reports are those of the old placement.
    for (auto &entry : Hosts) {
      entry.second->staleWidth = entry.second->w();
      entry.second->staleHeight = entry.second->h();
      entry.second->placedWidth = entry.second->placedHeight = -1;
      Dirty.insert(entry.first);
    }
  }
  return 0;
}

int PasteEvents(void *event, void *) {
  XEvent *xevent = static_cast<XEvent *>(event);
  if ((PasteWindow == None) || (xevent->xany.window != PasteWindow) || !Paste.pending) return 0;
  if (xevent->type == SelectionNotify) {
    if (xevent->xselection.property == None) {
      // No UTF-8 text: plain text, else none at all.
      if (Paste.target == Utf8Atom) AskOwner(XA_STRING);
      else FinishPaste(false);
      return 1;
    }
    Atom type;
    size_t before = Paste.text.size();
    if (!TakeProperty(&type)) {
      FinishPaste(false);
      return 1;
    }
    if (type == IncrAtom) {
      Paste.incremental = true;
      Paste.text.resize(before);
      return 1;
    }
    FinishPaste(true);
    return 1;
  }
  if ((xevent->type == PropertyNotify) && Paste.incremental && (xevent->xproperty.atom == PasteProperty) &&
      (xevent->xproperty.state == PropertyNewValue)) {
    Atom type;
    size_t before = Paste.text.size();
    if (!TakeProperty(&type)) {
      FinishPaste(false);
      return 1;
    }
    // An empty piece ends the transfer.
    if (Paste.text.size() == before) FinishPaste(!Paste.text.empty());
    return 1;
  }
  return (xevent->type == PropertyNotify) ? 1 : 0;
}

// The desktop's work area (_NET_WORKAREA of its first desktop), which a
// window manager with panels publishes; the whole screen without one.
void SetHostWorkArea() {
  Atom type;
  int format;
  unsigned long count, remaining;
  unsigned char *data = NULL;
  Atom workArea = XInternAtom(fl_display, "_NET_WORKAREA", False);
  if ((XGetWindowProperty(fl_display, RootWindow(fl_display, fl_screen), workArea, 0, 4, False, XA_CARDINAL, &type,
                          &format, &count, &remaining, &data) == Success) &&
      (data != NULL) && (format == 32) && (count == 4)) {
    const long *area = reinterpret_cast<const long *>(data);
    SetPlatformWorkArea(static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[0] + area[2]),
                        static_cast<int>(area[1] + area[3]));
  }
  if (data != NULL) XFree(data);
}

void RequestHostClipboard(HWND hwnd) {
  if (Hosts.find(hwnd) == Hosts.end()) return;
  // A request while one is under way joins it.
  Paste.receiver = hwnd;
  if (Paste.pending) return;
  Paste.pending = true;
  AskOwner(Utf8Atom);
}

void HostClipboardOwnerChanged(int source, void *) {
  if (source != 1) return;
  HostClipboardChanged((XGetSelectionOwner(fl_display, ClipboardAtom) != None) ? TRUE : FALSE);
}

const PlatformView View = {Wait,          WindowChanged,  SurfaceChanged, WindowDestroyed, CursorChanged,
                           TimerChanged,  ShowMessageBox, Beep,           FocusChanged};

std::map<int, void (*)(int)> Watched;

void DescriptorReady(FL_SOCKET fd, void *) {
  auto it = Watched.find(static_cast<int>(fd));
  if (it != Watched.end()) it->second(static_cast<int>(fd));
}

}  // namespace

int OpenFltkView(void) {
  Display *display = XOpenDisplay(NULL);
  if (display == NULL) {
    const char *name = getenv("DISPLAY");
    if ((name == NULL) || (*name == '\0'))
      fprintf(stderr, "vorla-window: no display: DISPLAY is not set. Start it under an X server, "
                      "or use the console program vorla.\n");
    else
      fprintf(stderr, "vorla-window: cannot open the display \"%s\". Start it under an X server, "
                      "or use the console program vorla.\n", name);
    return 0;
  }
  // The connection is kept for the toolkit: closing it could let a server
  // that has no other client reset before the toolkit connects again.
  fl_open_display(display);
  Fl::scheme("gtk+");
  fl_font(TextFont, TextSize);
  CharHeight = fl_height();
  Descent = fl_descent();
  int charWidth = static_cast<int>(fl_width("M") + 0.5);
  if (charWidth > 0) CharWidth = charWidth;
  SetPlatformMetrics(Fl::w(), Fl::h(), charWidth, CharHeight, 0, MenuBarHeight, ScrollBarSize);
  SetPlatformView(&View);
  SetHelpViewer(ShowHelp);
  SetFileChooser(ChooseHostFile);
  ClipboardAtom = XInternAtom(fl_display, "CLIPBOARD", False);
  Utf8Atom = XInternAtom(fl_display, "UTF8_STRING", False);
  IncrAtom = XInternAtom(fl_display, "INCR", False);
  PasteProperty = XInternAtom(fl_display, "VORLA_PASTE", False);
  XSetWindowAttributes attributes;
  attributes.event_mask = PropertyChangeMask;
  PasteWindow = XCreateWindow(fl_display, RootWindow(fl_display, fl_screen), -10, -10, 1, 1, 0, CopyFromParent,
                              InputOnly, CopyFromParent, CWEventMask, &attributes);
  Fl::add_system_handler(PasteEvents, NULL);
  FrameExtentsAtom = XInternAtom(fl_display, "_NET_FRAME_EXTENTS", False);
  Fl::add_system_handler(FrameEvents, NULL);
  SetHostWorkArea();
  SetClipboardHost(RequestHostClipboard);
  HostClipboardOwnerChanged(1, NULL);
  Fl::add_clipboard_notify(HostClipboardOwnerChanged, NULL);
  return 1;
}

void WatchDescriptor(int fd, void (*ready)(int fd)) {
  Watched[fd] = ready;
  Fl::add_fd(fd, FL_READ, DescriptorReady, NULL);
}

void UnwatchDescriptor(int fd) {
  if (Watched.erase(fd) > 0) Fl::remove_fd(fd);
}
