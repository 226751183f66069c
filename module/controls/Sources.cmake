list(APPEND MODULE_SOURCES
  controls/ImageLibrary.cpp
  controls/GSpdBtn.cpp
  controls/F2Button.cpp
  controls/DBLabel.cpp
  controls/QmrEdit.cpp
  controls/FDBGrid.cpp
  controls/BtChkBox.cpp
  controls/FDbChkBox.cpp
  controls/ChkList.cpp
  controls/QmRadioButton.cpp
  controls/QMCheckBox.cpp
  controls/ExtPage.cpp
)
