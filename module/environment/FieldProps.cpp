/*
 * Describes a fixed set of TField's properties once, in a function-local static, and registers a
 * resolver that answers that description for any TField object. This lets code that reads and
 * writes properties by name work on fields. FieldName has no setter, so it can only be read.
 */
#include "module/environment/FieldProps.h"

#include "platform/data/Field.h"
#include "platform/ui/TypInfo.h"

const TClassInfo& FieldClassInfo() {
  static const TClassInfo info = TPublish<TField>("TField", nullptr)
      .Text("FieldName", &TField::FieldName, nullptr)
      .Text("DisplayLabel", &TField::DisplayLabel, &TField::SetDisplayLabel)
      .Integer("DisplayWidth", &TField::DisplayWidth, &TField::SetDisplayWidth)
      .Integer("Index", &TField::Index, &TField::SetIndex)
      .Boolean("Visible", &TField::Visible, &TField::SetVisible)
      .Boolean("ReadOnly", &TField::ReadOnly, &TField::SetReadOnly)
      .Boolean("Required", &TField::Required, &TField::SetRequired)
      .Text("DisplayFormat", &TField::DisplayFormat, &TField::SetDisplayFormat)
      .Text("EditFormat", &TField::EditFormat, &TField::SetEditFormat)
      .Text("EditMask", &TField::EditMask, &TField::SetEditMask);
  return info;
}

namespace {

const TClassInfo* ResolveField(TObject* instance) {
  // Answers null for any object that is not a TField.
  return dynamic_cast<TField*>(instance) ? &FieldClassInfo() : nullptr;
}

}  // namespace

void PublishFieldProperties() { RegisterClassInfoResolver(&ResolveField); }
