# shellcheck shell=bash
# The scenarios of the real-display job, one function each (scenario_NAME
# for the name with "-" written "_"). Each starts with a fresh demo
# installation and a work center that shows its login window, and works it
# only through keys and clicks (session.sh). The demo item A0000002 has
# two approved manufacturers, V0015 with model M-20 and V0028 with M-21;
# V0001 is an approved supplier, V0003 an unapproved one.

ITEM=A0000002

# The lines of the demo item, "MH002|MH003|MH004|MH005|MH008|MH009|MH010".
item_lines() {
  db_value "SELECT MH002, MH003, MH004, MH005, MH008, MH009, MH010 FROM INVMH WHERE MH001='$ITEM' ORDER BY MH002, MH003"
}

# Signs in as a user and opens AMLM01 from the menu: the program window with
# its title bar on the screen, active.
open_amlm01() {
  sign_in "$1"
  step menu 20 menu
  expect_active menu "signing in"
  expect_frame_on_screen "$(window_of menu)"
  open_selected_program
  step program-open 30 menu program
  expect_active program "opening AMLM01"
  expect_frame_on_screen "$(window_of program)"
}

# AMLM01 on the demo item in edit mode: the opening query lists the items
# from A0000001, the next item is A0000002, F7 edits it.
edit_item() {
  open_amlm01 QM
  keys ctrl+n
  step next-item 5 menu program
  keys F7
  step edit 5 menu program
}

# A new line at the end of the item's lines, on its supplier cell.
add_line() {
  keys ctrl+End Insert Home
  step new-line 5 menu program
}

# Moves to the cell of a line grid column by its place (0 the supplier, 1
# its short name, 2 the model, 6-8 the sample, effective and expiry dates,
# 9 the remark, the last column), going back from the last column with
# Shift+Tab, so that how Tab treats the read-only short name plays no part.
# No cell editor may be open (End would move in its text): the scenarios
# leave every cell they type into with Tab.
to_column() {
  local moves=(End) i
  for ((i = $1; i < 9; i++)); do moves+=(shift+Tab); done
  keys "${moves[@]}"
}

# Answers the one box that is open with its default button, and checks it
# does not come back.
dismiss_box() {
  step "$1" 5 menu program box
  expect_active box "$1"
  keys Return
  step "$1-dismissed" 5 menu program
  expect_active program "the box of $1 was answered"
}

# Sign in as QM, open AMLM01, add a line to A0000002 with the supplier
# picked in the lookup window, the model and dates typed, F12: the line is
# in the database.
scenario_amlm01_main() {
  local before
  before=$(item_lines)
  edit_item
  add_line
  keys F2
  step lookup 10 menu program lookup
  expect_active lookup "F2 on the supplier cell"
  expect_frame_on_screen "$(window_of lookup)"
  typed V0001
  step lookup-filtered 5 menu program lookup
  keys Return
  step supplier-picked 5 menu program
  expect_active program "the lookup's choice"
  keys Tab
  to_column 2
  typed RD-MODEL-1
  keys Tab
  to_column 7
  typed 20250101
  keys Tab
  typed 20261231
  keys Tab
  step line-typed 5 menu program
  keys F12
  step saved 10 menu program
  local added expected="V0001|RD-MODEL-1|Y|N|20250101|20261231|"
  added=$(db_value "SELECT MH002, MH003, MH004, MH005, MH008, MH009, MH010 FROM INVMH
                    WHERE MH001='$ITEM' AND MH002='V0001'")
  note "lines of $ITEM after the save: $(item_lines | tr '\n' ' ')"
  [ "$added" = "$expected" ] || fail "the saved line is [$added], not [$expected]"
  [ "$(item_lines | grep -v '^V0001|')" = "$before" ] || fail "the other lines of $ITEM changed: $(item_lines | tr '\n' ' ')"
  # Down on the last line adds a line too.
  keys F7
  step edit-again 5 menu program
  keys ctrl+End Down Home
  typed V0002
  keys Tab
  to_column 2
  typed RD-MODEL-2
  keys Tab F12
  step saved-again 10 menu program
  [ "$(item_lines | wc -l)" -eq $(($(wc -l <<<"$before") + 2)) ] ||
    fail "Down on the last line added no line: the lines of $ITEM are $(item_lines | tr '\n' ' ')"
  added=$(db_value "SELECT MH002, MH003 FROM INVMH WHERE MH001='$ITEM' AND MH002='V0002'")
  [ "$added" = "V0002|RD-MODEL-2" ] || fail "Down on the last line and typing saved [$added], not [V0002|RD-MODEL-2]"
  [ "$(item_lines | grep -v '^V000[12]|')" = "$before" ] || fail "the other lines of $ITEM changed: $(item_lines | tr '\n' ' ')"
}

# Replaces what the open cell editor holds (a refused value stays there),
# leaves the cell and checks no box follows.
retype() {
  keys Home shift+End
  typed "$2"
  keys Tab
  step "$1" 5 menu program
}

# Wrong values typed on a new line: each gives one error box; after it the
# cell keeps the focus and the typed text, the program lives on and nothing
# is saved. Mended, the line is saved as typed.
scenario_bad_inputs() {
  local before
  before=$(item_lines)
  edit_item
  add_line
  # An unknown supplier: the typed code is looked up (the demo's SYS055),
  # the lookup finds nothing and is closed with Esc; the code is refused.
  typed V9999
  keys Tab
  step unknown-supplier-lookup 10 menu program lookup
  expect_active lookup "typing an unknown supplier"
  keys Escape
  dismiss_box unknown-supplier
  # An existing line's supplier and model.
  retype supplier-retyped V0015
  to_column 2
  typed M-20
  keys Tab
  dismiss_box duplicate-model
  retype model-retyped RD-DUP-2
  # An impossible expiry date, then an incomplete one.
  to_column 8
  typed 20240230
  keys Tab
  dismiss_box impossible-date
  keys Home shift+End
  typed 2025123
  keys Tab
  dismiss_box incomplete-date
  # An expiry before the effective date, refused by the save.
  retype expiry-retyped 20240101
  to_column 7
  typed 20250101
  keys Tab
  keys F12
  dismiss_box expiry-before-effective
  [ "$(item_lines)" = "$before" ] || fail "the lines of $ITEM changed: $(item_lines | tr '\n' ' ')"
  # Mended and saved: every value typed after a refusal was kept.
  keys Tab
  to_column 8
  typed 20261231
  keys Tab F12
  step saved 10 menu program
  local added expected="V0015|RD-DUP-2|Y|N|20250101|20261231|"
  added=$(db_value "SELECT MH002, MH003, MH004, MH005, MH008, MH009, MH010 FROM INVMH
                    WHERE MH001='$ITEM' AND MH003='RD-DUP-2'")
  [ "$added" = "$expected" ] || fail "the mended line was saved as [$added], not [$expected]"
}

# Esc in each pop-up window opened while editing closes the pop-up alone:
# the program window stays, asks nothing and keeps editing. F2 in a cell
# whose editor is open opens one window.
scenario_popup_escape() {
  edit_item
  keys ctrl+Home Home
  keys F2
  step lookup 10 menu program lookup
  expect_active lookup "F2 on a supplier cell"
  keys Escape
  step lookup-closed 5 menu program
  expect_active program "Esc in the lookup window"
  # Whether the closed pop-up left the cell's editor open or not, Tab
  # leaves the cell, so End in to_column moves between columns.
  keys Tab
  to_column 7
  keys F2
  step calendar 10 menu program calendar
  expect_active calendar "F2 on a date cell"
  keys Escape
  step calendar-closed 5 menu program
  expect_active program "Esc in the calendar"
  keys Tab
  to_column 9
  keys F2
  step phrase 10 menu program phrase
  expect_active phrase "F2 on the remark cell"
  keys Escape
  step phrase-closed 5 menu program
  expect_active program "Esc in the phrase window"
  keys F1
  step help 10 menu program help
  expect_active help "F1 while editing"
  keys Escape
  step help-closed 5 menu program
  expect_active program "Esc in the help window"
  keys Tab
  # A date being typed, then F2: one calendar, whose choice ends it.
  to_column 7
  typed 2025
  keys F2
  step calendar-from-editor 10 menu program calendar
  keys Return
  step calendar-chosen 5 menu program
  expect_active program "the calendar's choice"
  # Still editing: Esc in the program window itself asks whether to discard.
  keys Escape
  step discard-question 5 menu program box
}

# F1 while browsing, then Esc: the help window closes, the program stays;
# the next Esc reaches the program, which closes while browsing.
scenario_help_escape() {
  open_amlm01 QM
  keys ctrl+n F1
  step help 10 menu program help
  expect_active help F1
  keys Escape
  step help-closed 5 menu program
  expect_active program "Esc in the help window"
  keys Escape
  step program-closed 5 menu
  expect_active menu "Esc in the program window while browsing"
}

# Closing the program window with unsaved changes asks first; Cancel keeps
# the window and the changes, which F12 then saves.
scenario_close_unsaved() {
  edit_item
  keys ctrl+Home End
  typed "closing-check"
  keys Tab
  step remark-typed 5 menu program
  click_close_button "$(window_of program)"
  step close-question 5 menu program box
  expect_active box "the close button"
  keys Escape
  step close-cancelled 5 menu program
  expect_active program "Cancel in the close question"
  keys F12
  step saved 10 menu program
  local remark
  remark=$(db_value "SELECT MH010 FROM INVMH WHERE MH001='$ITEM' AND MH002='V0015'")
  [ "$remark" = "closing-check" ] || fail "the remark of V0015 is [$remark] after the save, not [closing-check]"
  # Saved: closing asks nothing more.
  click_close_button "$(window_of program)"
  step closed 5 menu
}

# VIEWER may only look: edit, a new line and typing change nothing, and the
# window closes without a question.
scenario_viewer() {
  local before
  before=$(item_lines)
  open_amlm01 VIEWER
  keys ctrl+n F7
  step edit-refused 5 menu program
  keys ctrl+End Insert
  typed X1
  keys Tab F12
  step nothing-edited 5 menu program
  click_close_button "$(window_of program)"
  step closed 5 menu
  [ "$(item_lines)" = "$before" ] || fail "the lines of $ITEM changed: $(item_lines | tr '\n' ' ')"
}

# NORIGHT has no program: the work center says so in a box, at the
# sign-in (over the login window or the work center's window) or when the
# user asks to open a program. Answered, the box leaves the window it
# stood over, active.
scenario_noright() {
  sign_in NORIGHT
  local under
  if windows_settle 8 login box; then
    under=login
  elif windows_settle 1 menu box; then
    under=menu
  else
    step menu 5 menu
    open_selected_program
    under=menu
  fi
  step no-program-message 5 "$under" box
  keys Return
  step message-answered 5 "$under"
  expect_active "$under" "the message was answered"
}
