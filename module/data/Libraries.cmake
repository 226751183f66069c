# The dataset helpers work on the client datasets and show the busy cursor.
list(APPEND MODULE_LIBS vel_data vel_ui)
