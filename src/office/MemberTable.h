#ifndef PELMATIC_OFFICE_MEMBERTABLE_H
#define PELMATIC_OFFICE_MEMBERTABLE_H

#include "office/Dispatch.h"

namespace pelmatic::office {

/// The members the jobs call, with their fixed dispatch identifiers from the Office type libraries.
/// The invoke kind of each is given beside it; Range.Item is both a get and a put.
namespace excel {
inline constexpr DispId ApplicationWorkbooks = 0x23C;        // get -> Workbooks
inline constexpr DispId ApplicationSheetsInNewWorkbook = 0x3E1; // put VT_I4
inline constexpr DispId ApplicationVisible = 0x22E;          // put VT_BOOL
inline constexpr DispId ApplicationQuit = 0x12E;             // method
inline constexpr DispId WorkbooksAdd = 0xB5;                 // method (Template) -> Workbook
inline constexpr DispId WorkbooksOpen = 0x2AA;               // method (Filename + 12 by value) -> Workbook
inline constexpr DispId WorkbookWorksheets = 0x1EE;          // get -> Worksheets
inline constexpr DispId WorkbookClose = 0x115;               // method (SaveChanges, Filename, RouteWorkbook)
inline constexpr DispId WorksheetsItem = 0xAA;               // get (Index) -> Worksheet
inline constexpr DispId WorksheetName = 0x6E;                // put text
inline constexpr DispId WorksheetCells = 0xEE;               // get -> Range
inline constexpr DispId WorksheetRange = 0xC5;               // get (Cell1, Cell2) -> Range
inline constexpr DispId WorksheetChartObjects = 0x424;       // method (Index) -> ChartObject
inline constexpr DispId RangeItem = 0xAA;                    // put (Row, Column, value); get (Row, Column) -> Range
inline constexpr DispId RangeValue = 0x06;                   // get -> VARIANT
inline constexpr DispId RangeEnd = 0x1F4;                    // get (Direction VT_I4) -> Range
inline constexpr DispId RangeRow = 0x101;                    // get -> VT_I4
inline constexpr DispId ChartObjectChart = 0x07;             // get -> Chart
inline constexpr DispId ChartObjectCopy = 0x227;             // method
inline constexpr DispId ChartSeriesCollection = 0x44;        // method (Index) -> Series
inline constexpr DispId ChartAxes = 0x17;                    // method (Type, AxisGroup) -> Axis
inline constexpr DispId AxisMinimumScale = 0x21;             // put VT_R8
inline constexpr DispId AxisMaximumScale = 0x23;             // put VT_R8
inline constexpr DispId SeriesValues = 0xA4;                 // put VT_DISPATCH (a Range)
inline constexpr DispId SeriesXValues = 0x457;               // put VT_DISPATCH (a Range)
inline constexpr DispId SeriesDelete = 0x75;                 // method

/// XlAxisType and XlAxisGroup, the arguments of Chart.Axes. The category axis of an XY chart is its x axis.
inline constexpr int XlCategory = 1;
inline constexpr int XlValue = 2;
inline constexpr int XlPrimary = 1;
inline constexpr int XlSecondary = 2;

/// XlDirection, the argument of Range.End.
inline constexpr int XlUp = -4162;
inline constexpr int XlDown = -4121;
inline constexpr int XlToLeft = -4159;
inline constexpr int XlToRight = -4161;
} // namespace excel

namespace word {
inline constexpr DispId ApplicationDocuments = 0x06;         // get -> Documents
inline constexpr DispId ApplicationShowMe = 0x14B;           // method
inline constexpr DispId ApplicationActivate = 0x181;         // method
inline constexpr DispId ApplicationQuit = 0x451;             // method (SaveChanges, OriginalFormat, RouteDocument; by ref)
inline constexpr DispId DocumentsAdd = 0x0E;                 // method (Template, NewTemplate, DocumentType, Visible; by ref) -> Document
inline constexpr DispId DocumentActiveWindow = 0x2A;         // get -> Window
inline constexpr DispId DocumentActivate = 0x71;             // method
inline constexpr DispId DocumentClose = 0x451;               // method (SaveChanges, OriginalFormat, RouteDocument; by ref)
inline constexpr DispId DocumentCustomXMLParts = 0x209;      // get -> CustomXMLParts
inline constexpr DispId CustomXMLPartsAdd = 0x60030003;      // method (XML, SchemaCollection) -> CustomXMLPart
inline constexpr DispId WindowSelection = 0x04;              // get -> Selection
inline constexpr DispId WindowView = 0x0E;                   // get -> View
inline constexpr DispId WindowVisible = 0x24;                // put VT_BOOL
inline constexpr DispId ViewSeekView = 0x1C;                 // put VT_I4 (1 primary header, 0 main text)
inline constexpr DispId SelectionText = 0x00;                // put text (default member)
inline constexpr DispId SelectionFind = 0x106;               // get -> Find
inline constexpr DispId SelectionCollapse = 0x65;            // method (Direction; by ref)
inline constexpr DispId SelectionPaste = 0x79;               // method
inline constexpr DispId SelectionInsertFile = 0x7B;          // method (FileName; Range, ConfirmConversions, Link, Attachment by ref)
inline constexpr DispId SelectionMoveRight = 0x1F5;          // method (Unit, Count, Extend; by ref) -> VT_I4
inline constexpr DispId SelectionWholeStory = 0x20C;         // method
inline constexpr DispId FindExecute = 0x1BC;                 // method (15 arguments by ref) -> VT_BOOL
} // namespace word

/// A member of the table by name: `type` is the object's type name as the GetObject pattern names it
/// ("Workbook", "Range"), "Excel" or "Word" for the applications.
struct MemberName {
    const char* type;
    DispId id;
    const char* name;
};

/// Every member of the table with its name, for logs and for checking the identifiers against a server.
inline constexpr MemberName MemberNames[] = {
    {"Excel", excel::ApplicationWorkbooks, "Workbooks"},
    {"Excel", excel::ApplicationSheetsInNewWorkbook, "SheetsInNewWorkbook"},
    {"Excel", excel::ApplicationVisible, "Visible"},
    {"Excel", excel::ApplicationQuit, "Quit"},
    {"Workbooks", excel::WorkbooksAdd, "Add"},
    {"Workbooks", excel::WorkbooksOpen, "Open"},
    {"Workbook", excel::WorkbookWorksheets, "Worksheets"},
    {"Workbook", excel::WorkbookClose, "Close"},
    {"Worksheets", excel::WorksheetsItem, "Item"},
    {"Worksheet", excel::WorksheetName, "Name"},
    {"Worksheet", excel::WorksheetCells, "Cells"},
    {"Worksheet", excel::WorksheetRange, "Range"},
    {"Worksheet", excel::WorksheetChartObjects, "ChartObjects"},
    {"Range", excel::RangeItem, "Item"},
    {"Range", excel::RangeValue, "Value"},
    {"Range", excel::RangeEnd, "End"},
    {"Range", excel::RangeRow, "Row"},
    {"ChartObject", excel::ChartObjectChart, "Chart"},
    {"ChartObject", excel::ChartObjectCopy, "Copy"},
    {"Chart", excel::ChartSeriesCollection, "SeriesCollection"},
    {"Series", excel::SeriesValues, "Values"},
    {"Series", excel::SeriesXValues, "XValues"},
    {"Series", excel::SeriesDelete, "Delete"},
    {"Chart", excel::ChartAxes, "Axes"},
    {"Axis", excel::AxisMinimumScale, "MinimumScale"},
    {"Axis", excel::AxisMaximumScale, "MaximumScale"},
    {"Word", word::ApplicationDocuments, "Documents"},
    {"Word", word::ApplicationShowMe, "ShowMe"},
    {"Word", word::ApplicationActivate, "Activate"},
    {"Word", word::ApplicationQuit, "Quit"},
    {"Documents", word::DocumentsAdd, "Add"},
    {"Document", word::DocumentActiveWindow, "ActiveWindow"},
    {"Document", word::DocumentActivate, "Activate"},
    {"Document", word::DocumentClose, "Close"},
    {"Document", word::DocumentCustomXMLParts, "CustomXMLParts"},
    {"CustomXMLParts", word::CustomXMLPartsAdd, "Add"},
    {"Window", word::WindowSelection, "Selection"},
    {"Window", word::WindowView, "View"},
    {"Window", word::WindowVisible, "Visible"},
    {"View", word::ViewSeekView, "SeekView"},
    {"Selection", word::SelectionText, "Text"},
    {"Selection", word::SelectionFind, "Find"},
    {"Selection", word::SelectionCollapse, "Collapse"},
    {"Selection", word::SelectionPaste, "Paste"},
    {"Selection", word::SelectionInsertFile, "InsertFile"},
    {"Selection", word::SelectionMoveRight, "MoveRight"},
    {"Selection", word::SelectionWholeStory, "WholeStory"},
    {"Find", word::FindExecute, "Execute"},
};

} // namespace pelmatic::office

#endif
