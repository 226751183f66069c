/*
 * Publishes the receiver form's class info and hooks up its copy-data handler, which passes each
 * checked text to OnText; FindMessageCentre finds that form among the screen's forms by its class
 * name.
 */
#include "host/MessageCentre.h"

const TClassInfo& QMR_Velmora_MainMenu::StaticClassInfo() {
  static const TClassInfo info = TPublish<QMR_Velmora_MainMenu>("QMR_Velmora_MainMenu", &TForm::StaticClassInfo());
  return info;
}

QMR_Velmora_MainMenu::QMR_Velmora_MainMenu(TComponent* owner) : TForm(owner) {
  SetCaption("QMR_Velmora_MainMenu");
  SetMessageHandler(WM_COPYDATA, MakeEvent<&QMR_Velmora_MainMenu::CopyData>(this));
}

void QMR_Velmora_MainMenu::CopyData(TMessage& message) {
  // The sender's data is checked before it is read: a size within bounds and
  // a terminating zero inside it.
  const auto* data = reinterpret_cast<const TCopyDataStruct*>(message.LParam);
  message.Result = 0;
  // Result stays 0 for refused data and becomes 1 only after a text of 1 to kMaxMessageCentreText
  // bytes ending in zero is passed on, so reading the AnsiString stops inside the sender's buffer.
  if (!data || !data->lpData || data->cbData == 0 || data->cbData > kMaxMessageCentreText) return;
  const char* bytes = static_cast<const char*>(data->lpData);
  if (bytes[data->cbData - 1] != '\0') return;
  if (OnText) OnText(AnsiString(bytes));
  message.Result = 1;
}

TForm* FindMessageCentre() {
  for (int i = 0; i < Screen->FormCount(); ++i)
    if (Screen->Forms(i)->ClassName() == "QMR_Velmora_MainMenu") return Screen->Forms(i);
  return nullptr;
}
