list(APPEND MODULE_SOURCES
  controls/ImageLibrary.cpp
  controls/GSpdBtn.cpp
  controls/F2Button.cpp
  controls/DBLabel.cpp
  controls/QmrEdit.cpp
  controls/FDBGrid.cpp
)
