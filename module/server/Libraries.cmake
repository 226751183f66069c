# The broker shows its coded messages in the visual layer's message dialog and
# reads dataset fields for the validator's sequence numbers.
list(APPEND MODULE_LIBS vel_data vel_ui)
