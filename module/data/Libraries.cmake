# The dataset helpers work on the client datasets and show the busy cursor;
# the data modules reach the application server over the socket connection.
list(APPEND MODULE_LIBS vel_data vel_ui vel_net)
