#ifndef PELMATIC_OFFICE_WORD_H
#define PELMATIC_OFFICE_WORD_H

#include "office/DispatchDriver.h"
#include "office/MemberTable.h"

#include <cstdint>
#include <string>

/// Typed clients of the "Word.Application" objects: one class per object, one function per member of
/// the member table. Arguments the table passes by reference are taken as `Variant&` and sent as
/// Variant::Ref, so they must stay alive for the call; members returning an object use the GetObject
/// pattern.
namespace pelmatic::office::word {

class Documents;
class Document;
class CustomXMLParts;
class Window;
class Selection;
class Find;
class View;

/// Word's Application.
class Application final : public DispatchDriver {
public:
    Application() = default;
    explicit Application(DispatchDriver&& driver) noexcept : DispatchDriver(std::move(driver)) {}

    /// Application.Documents (get).
    word::Documents Documents() const;
    /// Application.ShowMe.
    void ShowMe() const;
    /// Application.Activate.
    void Activate() const;
    /// Application.Quit (SaveChanges, OriginalFormat, RouteDocument), all by reference.
    void Quit(Variant& SaveChanges, Variant& OriginalFormat, Variant& RouteDocument) const;
};

/// Word's Documents collection.
class Documents final : public DispatchDriver {
public:
    Documents() = default;
    explicit Documents(DispatchDriver&& driver) noexcept : DispatchDriver(std::move(driver)) {}

    /// Documents.Add (Template, NewTemplate, DocumentType, Visible), all by reference.
    Document Add(Variant& Template, Variant& NewTemplate, Variant& DocumentType, Variant& Visible) const;
};

/// Word's Document.
class Document final : public DispatchDriver {
public:
    Document() = default;
    explicit Document(DispatchDriver&& driver) noexcept : DispatchDriver(std::move(driver)) {}

    /// Document.ActiveWindow (get).
    Window ActiveWindow() const;
    /// Document.Activate.
    void Activate() const;
    /// Document.Close (SaveChanges, OriginalFormat, RouteDocument), all by reference.
    void Close(Variant& SaveChanges, Variant& OriginalFormat, Variant& RouteDocument) const;
    /// Document.CustomXMLParts (get).
    word::CustomXMLParts CustomXMLParts() const;
};

/// The document's custom XML data store (Office's CustomXMLParts).
class CustomXMLParts final : public DispatchDriver {
public:
    CustomXMLParts() = default;
    explicit CustomXMLParts(DispatchDriver&& driver) noexcept : DispatchDriver(std::move(driver)) {}

    /// CustomXMLParts.Add (XML, SchemaCollection omitted); the part it returns is released at once.
    void Add(const std::string& xml) const;
};

/// Word's Window.
class Window final : public DispatchDriver {
public:
    Window() = default;
    explicit Window(DispatchDriver&& driver) noexcept : DispatchDriver(std::move(driver)) {}

    /// Window.View (get).
    word::View View() const;
    /// Window.Visible = visible (VT_BOOL 0/1).
    void SetVisible(bool visible) const;
    /// Window.Selection (get).
    word::Selection Selection() const;
};

/// Word's View.
class View final : public DispatchDriver {
public:
    View() = default;
    explicit View(DispatchDriver&& driver) noexcept : DispatchDriver(std::move(driver)) {}

    /// View.SeekView = value (VT_I4: 1 the primary header, 0 the main text).
    void SetSeekView(std::int32_t value) const;
};

/// Word's Selection.
class Selection final : public DispatchDriver {
public:
    Selection() = default;
    explicit Selection(DispatchDriver&& driver) noexcept : DispatchDriver(std::move(driver)) {}

    /// Selection.Text = text (the default member, DISPID 0).
    void SetText(const std::string& text) const;
    /// Selection.Collapse (Direction, by reference).
    void Collapse(Variant& Direction) const;
    /// Selection.Paste.
    void Paste() const;
    /// Selection.InsertFile: FileName as text, then Range, ConfirmConversions, Link, Attachment by reference.
    void InsertFile(const std::string& FileName, Variant& Range, Variant& ConfirmConversions, Variant& Link,
                    Variant& Attachment) const;
    /// Selection.MoveRight (Unit, Count, Extend, by reference); returns Word's VT_I4 result.
    Variant MoveRight(Variant& Unit, Variant& Count, Variant& Extend) const;
    /// Selection.WholeStory.
    void WholeStory() const;
    /// Selection.Find (get).
    word::Find Find() const;
};

/// Word's Find.
class Find final : public DispatchDriver {
public:
    Find() = default;
    explicit Find(DispatchDriver&& driver) noexcept : DispatchDriver(std::move(driver)) {}

    /// Find.Execute with its fifteen arguments, all by reference; returns Word's VT_BOOL result.
    Variant Execute(Variant& FindText, Variant& MatchCase, Variant& MatchWholeWord, Variant& MatchWildcards,
                    Variant& MatchSoundsLike, Variant& MatchAllWordForms, Variant& Forward, Variant& Wrap,
                    Variant& Format, Variant& ReplaceWith, Variant& Replace, Variant& MatchKashida,
                    Variant& MatchDiacritics, Variant& MatchAlefHamza, Variant& MatchControl) const;
};

} // namespace pelmatic::office::word

#endif
