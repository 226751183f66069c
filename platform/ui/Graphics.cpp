/*
 * Converts between this library's colour, font and text conventions and Qt's, and implements the
 * font, bitmap and picture objects that controls publish. Byte texts reach Qt through ToQString
 * with the code page that a font's character set selects. Fonts go through ToQFont, which first
 * registers family substitutes. TFont and TBitmap report each real change through Changed, which
 * calls the owner's FChangeHook before OnChange, and TPicture forwards its bitmap's hook to its
 * own. The setters return early when the value is unchanged, so a no-op sends no notification.
 */
#include "platform/ui/Graphics.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QPainter>

#include <cmath>

#include "platform/sys/Exceptions.h"
#include "platform/ui/QtBridge.h"

// ---- Colours ----------------------------------------------------------------

bool IsSystemColor(TColor color) { return color < 0; }

// Plain colours pass through unchanged, except the two sentinels clNone and clDefault, which
// become white. A system colour is looked up by its low byte, so clHighlight (SystemColor(13))
// takes case 13, and any index above 24 falls to black.
TColor ColorToRGB(TColor color) {
  if (!IsSystemColor(color)) return color == clNone || color == clDefault ? clWhite : color;
  switch (color & 0xFF) {
    case 0: return RGB(200, 200, 200);     // scroll bar
    case 1: return RGB(0, 78, 152);        // desktop
    case 2: return RGB(153, 180, 209);     // active caption
    case 3: return RGB(191, 205, 219);     // inactive caption
    case 4: return RGB(240, 240, 240);     // menu
    case 5: return clWhite;                // window
    case 6: return clBlack;                // window frame
    case 7: return clBlack;                // menu text
    case 8: return clBlack;                // window text
    case 9: return clBlack;                // caption text
    case 10: return RGB(180, 180, 180);    // active border
    case 11: return RGB(244, 247, 252);    // inactive border
    case 12: return RGB(171, 171, 171);    // application work space
    case 13: return RGB(0, 120, 215);      // highlight
    case 14: return clWhite;               // highlight text
    case 15: return RGB(240, 240, 240);    // button face
    case 16: return RGB(160, 160, 160);    // button shadow
    case 17: return RGB(109, 109, 109);    // grey text
    case 18: return clBlack;               // button text
    case 19: return RGB(67, 78, 84);       // inactive caption text
    case 20: return clWhite;               // button highlight
    case 21: return RGB(105, 105, 105);    // 3D dark shadow
    case 22: return RGB(227, 227, 227);    // 3D light
    case 23: return clBlack;               // hint text
    case 24: return RGB(255, 255, 225);    // hint background
    default: return clBlack;
  }
}

// Built on the first call as a function-local static and then shared. It pairs each colour value
// with its name and is handed to the published Color properties of TFont and TStringGrid.
const TIdentTable& ColorIdents() {
  static const TIdentTable table = {
      {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"}, {clOlive, "clOlive"},
      {clNavy, "clNavy"}, {clPurple, "clPurple"}, {clTeal, "clTeal"}, {clGray, "clGray"},
      {clSilver, "clSilver"}, {clRed, "clRed"}, {clLime, "clLime"}, {clYellow, "clYellow"},
      {clBlue, "clBlue"}, {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"}, {clWhite, "clWhite"},
      {clNone, "clNone"}, {clDefault, "clDefault"},
      {clScrollBar, "clScrollBar"}, {clBackground, "clBackground"},
      {clActiveCaption, "clActiveCaption"}, {clInactiveCaption, "clInactiveCaption"},
      {clMenu, "clMenu"}, {clWindow, "clWindow"}, {clWindowFrame, "clWindowFrame"},
      {clMenuText, "clMenuText"}, {clWindowText, "clWindowText"}, {clCaptionText, "clCaptionText"},
      {clActiveBorder, "clActiveBorder"}, {clInactiveBorder, "clInactiveBorder"},
      {clAppWorkSpace, "clAppWorkSpace"}, {clHighlight, "clHighlight"},
      {clHighlightText, "clHighlightText"}, {clBtnFace, "clBtnFace"}, {clBtnShadow, "clBtnShadow"},
      {clGrayText, "clGrayText"}, {clBtnText, "clBtnText"},
      {clInactiveCaptionText, "clInactiveCaptionText"}, {clBtnHighlight, "clBtnHighlight"},
      {cl3DDkShadow, "cl3DDkShadow"}, {cl3DLight, "cl3DLight"}, {clInfoText, "clInfoText"},
      {clInfoBk, "clInfoBk"},
  };
  return table;
}

// Same pattern for cursors; it pairs every crXxx constant the header declares with its name.
const TIdentTable& CursorIdents() {
  static const TIdentTable table = {
      {crDefault, "crDefault"}, {crNone, "crNone"}, {crArrow, "crArrow"}, {crCross, "crCross"},
      {crIBeam, "crIBeam"}, {crSizeNESW, "crSizeNESW"}, {crSizeNS, "crSizeNS"},
      {crSizeNWSE, "crSizeNWSE"}, {crSizeWE, "crSizeWE"}, {crUpArrow, "crUpArrow"},
      {crHourGlass, "crHourGlass"}, {crDrag, "crDrag"}, {crNoDrop, "crNoDrop"},
      {crHSplit, "crHSplit"}, {crVSplit, "crVSplit"}, {crMultiDrag, "crMultiDrag"},
      {crSQLWait, "crSQLWait"}, {crNo, "crNo"}, {crAppStart, "crAppStart"}, {crHelp, "crHelp"},
      {crHandPoint, "crHandPoint"}, {crSizeAll, "crSizeAll"},
  };
  return table;
}

// Handed to TFont's published Charset property so the character set can be given by name.
const TIdentTable& CharsetIdents() {
  static const TIdentTable table = {
      {ANSI_CHARSET, "ANSI_CHARSET"}, {DEFAULT_CHARSET, "DEFAULT_CHARSET"},
      {SYMBOL_CHARSET, "SYMBOL_CHARSET"}, {GB2312_CHARSET, "GB2312_CHARSET"},
      {CHINESEBIG5_CHARSET, "CHINESEBIG5_CHARSET"}, {OEM_CHARSET, "OEM_CHARSET"},
  };
  return table;
}

// Only the two Chinese character sets get a code page of their own; SYMBOL_CHARSET and OEM_CHARSET
// also fall to CP_ACP.
unsigned CharsetToCodePage(int charset) {
  switch (charset) {
    case GB2312_CHARSET: return 936;
    case CHINESEBIG5_CHARSET: return 950;
    default: return CP_ACP;
  }
}

// The names follow the order of the TFontStyle enumerators and must stay in that order, so each
// name lines up with the enumerator it stands for.
const TEnumInfo FontStyleInfo{"TFontStyle", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}};

// ---- Qt bridge ----------------------------------------------------------------

QString ToQString(std::string_view bytes, unsigned codePage) {
  // Empty input gives a null QString without calling AnsiToWide.
  if (bytes.empty()) return QString();
  WideString wide = AnsiToWide(bytes, codePage);
  // The wide string holds UTF-16 code units, and its size counts units, not bytes.
  return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

AnsiString FromQString(const QString& text, unsigned codePage) {
  if (text.isEmpty()) return AnsiString();
  // Reads QString's own UTF-16 buffer as char16_t; size() counts code units, which is what the
  // view expects.
  return WideToAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                        static_cast<size_t>(text.size())),
                    codePage);
}

namespace {

// The families the resource files name are Windows fonts; map them once onto
// what this system has, keeping CJK glyphs available for every one.
void RegisterFontSubstitutes() {
  // The static flag makes the substitutions register only on the first ToQFont call.
  static bool done = false;
  if (done) return;
  done = true;
  // Each list is in Qt's preference order. The Latin list ends with a CJK family, so Chinese text
  // in a font named for Latin still finds glyphs.
  const QStringList cjk = {"WenQuanYi Zen Hei", "Noto Sans CJK SC", "AR PL UMing CN"};
  const QStringList latin = {"DejaVu Sans", "Liberation Sans", "WenQuanYi Zen Hei"};
  // Romanised and native spellings are registered separately because each is a distinct family
  // string to Qt.
  for (const char* name : {"SimSun", "NSimSun", "宋体", "新宋体", "PMingLiU", "MingLiU", "新細明體",
                           "細明體", "SimHei", "黑体", "Symbol"}) {
    QFont::insertSubstitutions(QString::fromUtf8(name), cjk);
  }
  for (const char* name : {"MS Sans Serif", "Tahoma", "Arial", "MS Shell Dlg", "MS Shell Dlg 2"}) {
    QFont::insertSubstitutions(QString::fromUtf8(name), latin);
  }
}

}  // namespace

QFont ToQFont(const TFont& font) {
  RegisterFontSubstitutes();
  // The family name is decoded with the font's own code page, so a native-script name stored in
  // that code page matches a registered substitute.
  QFont result(ToQString(font.Name(), font.CodePage()));
  // Either sign of Height is treated as a pixel size, and the floor of 1 keeps Qt's pixel size
  // positive. The default -11 gives 11 px.
  result.setPixelSize(std::max(1, std::abs(font.Height())));
  result.setBold(font.Style().Contains(TFontStyle::fsBold));
  result.setItalic(font.Style().Contains(TFontStyle::fsItalic));
  result.setUnderline(font.Style().Contains(TFontStyle::fsUnderline));
  result.setStrikeOut(font.Style().Contains(TFontStyle::fsStrikeOut));
  return result;
}

// System colours are resolved first, so QColor always gets a plain opaque RGB value.
QColor ToQColor(TColor color) {
  TColor rgb = ColorToRGB(color);
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// Keeps the text before the first '|': "Save|Writes the file" gives "Save", and a hint with no bar
// is returned whole.
AnsiString ShortHint(const AnsiString& hint) {
  size_t bar = hint.find('|');
  return bar == AnsiString::npos ? hint : hint.substr(0, bar);
}

// ---- TFont -------------------------------------------------------------------

const TClassInfo& TFont::StaticClassInfo() {
  // Height and Size are both published; either setter ends in SetHeight, so the pair stays
  // consistent.
  static const TClassInfo info = TPublish<TFont>("TFont", &TPersistent::StaticClassInfo())
      .Integer("Charset", &TFont::Charset, &TFont::SetCharset, &CharsetIdents())
      .Integer("Color", &TFont::Color, &TFont::SetColor, &ColorIdents())
      .Integer("Height", &TFont::Height, &TFont::SetHeight)
      .Text("Name", &TFont::Name, &TFont::SetName)
      .Integer("Size", &TFont::Size, &TFont::SetSize)
      .Set("Style", FontStyleInfo, &TFont::Style, &TFont::SetStyle);
  return info;
}

TFont::TFont() = default;

// The owner's hook runs before the user's OnChange handler.
void TFont::Changed() {
  if (FChangeHook) FChangeHook();
  if (OnChange) OnChange(this);
}

void TFont::SetName(const AnsiString& name) {
  // An empty name is ignored, so setting the name through this setter never leaves the family
  // empty.
  if (name == FName || name.empty()) return;
  FName = name;
  Changed();
}

void TFont::SetHeight(int height) {
  if (height == FHeight) return;
  FHeight = height;
  Changed();
}

int TFont::Size() const {
  // With the default height of -11: -11·72/96 = -8.25, lround gives -8, and negating gives 8 pt. A
  // positive height yields a negative size.
  return -static_cast<int>(std::lround(FHeight * 72.0 / kPixelsPerInch));
}

void TFont::SetSize(int points) {
  // 8 pt gives 8·96/72 ≈ 10.67, which rounds to 11 and is stored as -11, so it round-trips with
  // Size. SetHeight only notifies if the height differs.
  SetHeight(-static_cast<int>(std::lround(points * static_cast<double>(kPixelsPerInch) / 72.0)));
}

void TFont::SetCharset(int charset) {
  // Values outside 0–255 are silently dropped.
  if (charset == FCharset || charset < 0 || charset > 255) return;
  FCharset = charset;
  Changed();
}

void TFont::SetStyle(TFontStyles style) {
  if (style == FStyle) return;
  FStyle = style;
  Changed();
}

void TFont::SetColor(TColor color) {
  if (color == FColor) return;
  FColor = color;
  Changed();
}

// Compares the five stored fields only; hooks and handlers take no part.
bool TFont::SameAs(const TFont& other) const {
  return FName == other.FName && FHeight == other.FHeight && FCharset == other.FCharset &&
         FStyle == other.FStyle && FColor == other.FColor;
}

// A non-font source goes to the base class. Fields are copied directly rather than through the
// setters, so Changed fires once, and not at all when the fonts already match.
void TFont::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TFont*>(source);
  if (!other) {
    TPersistent::Assign(source);
    return;
  }
  if (SameAs(*other)) return;
  FName = other->FName;
  FHeight = other->FHeight;
  FCharset = other->FCharset;
  FStyle = other->FStyle;
  FColor = other->FColor;
  Changed();
}

// Each call builds a fresh QFont and metrics, decoding the text with the font's code page. The
// result is the horizontal advance, not the ink width.
int TextWidth(const TFont& font, const AnsiString& text) {
  return QFontMetrics(ToQFont(font)).horizontalAdvance(ToQString(text, font.CodePage()));
}

// The height comes from the bounding rectangle of this particular text, so it can differ between
// texts in the same font.
int TextHeight(const TFont& font, const AnsiString& text) {
  return QFontMetrics(ToQFont(font)).boundingRect(ToQString(text, font.CodePage())).height();
}

// ---- TBitmap ------------------------------------------------------------------

const TClassInfo& TBitmap::StaticClassInfo() {
  // Width and Height are published read-only (no setter); the size changes only through SetSize or
  // loading.
  static const TClassInfo info = TPublish<TBitmap>("TBitmap", &TPersistent::StaticClassInfo())
      .Integer("Width", &TBitmap::Width, nullptr)
      .Integer("Height", &TBitmap::Height, nullptr);
  return info;
}

// FData is allocated here and never replaced by the shown code, so members dereference it without
// checks.
TBitmap::TBitmap() : FData(std::make_unique<TData>()) {}
TBitmap::~TBitmap() = default;

void TBitmap::Changed() {
  if (FChangeHook) FChangeHook();
  if (OnChange) OnChange(this);
}

int TBitmap::Width() const { return FData->Image.width(); }
int TBitmap::Height() const { return FData->Image.height(); }
// Empty means a null image: not yet sized or loaded, sized with a non-positive dimension, or
// cleared by Assign(nullptr).
bool TBitmap::Empty() const { return FData->Image.isNull(); }

void TBitmap::SetSize(int width, int height) {
  // An unchanged size keeps the pixels and sends no notification.
  if (width == Width() && height == Height()) return;
  QImage image;
  // If either dimension is zero or negative, the result is a null (empty) image.
  if (width > 0 && height > 0) {
    image = QImage(width, height, QImage::Format_ARGB32);
    // New pixels start white. The old image is then painted at the origin, so the overlap is kept
    // and anything beyond the new size is cropped. The painter ends with the block, before the
    // image is stored.
    image.fill(Qt::white);
    QPainter painter(&image);
    if (!FData->Image.isNull()) painter.drawImage(0, 0, FData->Image);
  }
  FData->Image = image;
  Changed();
}

TColor TBitmap::Pixel(int x, int y) const {
  const QImage& image = FData->Image;
  // Coordinates outside the image, or an empty image, give clNone; alpha is dropped from the
  // result.
  if (!image.valid(x, y)) return clNone;
  QRgb p = image.pixel(x, y);
  return RGB(qRed(p), qGreen(p), qBlue(p));
}

void TBitmap::SetPixel(int x, int y, TColor color) {
  QImage& image = FData->Image;
  // Writes outside the image are ignored and send no notification.
  if (!image.valid(x, y)) return;
  image.setPixel(x, y, ToQColor(color).rgb());
  Changed();
}

void TBitmap::FillRect(int left, int top, int right, int bottom, TColor color) {
  if (Empty()) return;
  {
    // right and bottom are exclusive: QRect built from two inclusive corners means (0, 0, 10, 5)
    // fills 10×5 pixels. The inner block ends the painter before Changed, so listeners see
    // finished pixels.
    QPainter painter(&FData->Image);
    painter.fillRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)), ToQColor(color));
  }
  Changed();
}

void TBitmap::Draw(int x, int y, const TBitmap& source) {
  // Both bitmaps must be non-empty. Parts of the source beyond this image are clipped.
  if (Empty() || source.Empty()) return;
  {
    QPainter painter(&FData->Image);
    painter.drawImage(x, y, source.FData->Image);
  }
  Changed();
}

TColor TBitmap::TransparentColor() const {
  // The bottom-left pixel, at row Height() - 1.
  return Empty() ? clNone : Pixel(0, Height() - 1);
}

void TBitmap::LoadFromFile(const AnsiString& path) {
  // The path is decoded with the system code page, regardless of any font.
  QImage image(ToQString(path, CP_ACP));
  if (image.isNull()) throw Exception("Cannot load the bitmap " + path);
  // Converted to ARGB32 so loaded images share the format that SetSize creates.
  FData->Image = image.convertToFormat(QImage::Format_ARGB32);
  Changed();
}

void TBitmap::LoadFromData(const void* data, size_t size) {
  QImage image;
  // Qt detects the format from the bytes themselves; failure raises Exception and leaves the
  // current image in place.
  if (!image.loadFromData(static_cast<const uchar*>(data), static_cast<int>(size))) {
    throw Exception("Cannot read the bitmap data");
  }
  FData->Image = image.convertToFormat(QImage::Format_ARGB32);
  Changed();
}

void TBitmap::SaveToFile(const AnsiString& path) const {
  // Qt picks the format from the file name's extension, and a failed write raises Exception.
  if (!FData->Image.save(ToQString(path, CP_ACP))) throw Exception("Cannot save the bitmap " + path);
}

// Assign(nullptr) empties the bitmap and notifies, which is what TPicture::Clear relies on. Other
// non-bitmap sources go to the base class.
void TBitmap::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TBitmap*>(source);
  if (!other) {
    if (!source) {
      FData->Image = QImage();
      Changed();
      return;
    }
    TPersistent::Assign(source);
    return;
  }
  // Self-assignment is skipped and sends no notification.
  if (other == this) return;
  // QImage shares pixel data implicitly until one side writes. Changed fires even when the images
  // are already equal.
  FData->Image = other->FData->Image;
  Changed();
}

// Compares pixel contents through QImage equality, not object identity.
bool TBitmap::SameImage(const TBitmap& other) const { return FData->Image == other.FData->Image; }

// ---- TPicture ----------------------------------------------------------------

const TClassInfo& TPicture::StaticClassInfo() {
  // Bitmap is published as a read-only sub-object.
  static const TClassInfo info = TPublish<TPicture>("TPicture", &TPersistent::StaticClassInfo())
      .Object<TBitmap>("Bitmap", "TBitmap", &TPicture::Bitmap, nullptr);
  return info;
}

TPicture::TPicture() : FBitmap(std::make_unique<TBitmap>()) {
  // The picture's hook is read at call time, so the owner can set it after construction. The
  // lambda captures this, which is safe because the picture owns the bitmap. The bitmap's OnChange
  // stays free for users.
  FBitmap->FChangeHook = [this] {
    if (FChangeHook) FChangeHook();
  };
}

TPicture::~TPicture() = default;

// Clears through Assign(nullptr), which also fires the change hooks.
void TPicture::Clear() { FBitmap->Assign(nullptr); }

void TPicture::LoadFromFile(const AnsiString& path) { FBitmap->LoadFromFile(path); }

// A picture source copies its bitmap. Any other source, including a TBitmap or nullptr, is handed
// to the bitmap's Assign, which sends other types on to TPersistent::Assign.
void TPicture::Assign(TPersistent* source) {
  if (auto* picture = dynamic_cast<TPicture*>(source)) {
    FBitmap->Assign(picture->FBitmap.get());
  } else {
    FBitmap->Assign(source);
  }
}
