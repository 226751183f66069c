// The published properties of dataset fields, so that settings documents and
// language packages reach a field's label, width, position, visibility and
// formats by name as they reach a control's.
#pragma once

class TClassInfo;

// Makes the field table known to the property-by-name operations; safe to
// call any number of times.
void PublishFieldProperties();
// The table itself (class name "TField").
const TClassInfo& FieldClassInfo();
