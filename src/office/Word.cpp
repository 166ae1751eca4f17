/*
 * Turns typed calls on Word objects into automation calls: each method pairs a member constant
 * with an invoke kind and an argument list and hands them to invoke or GetObject. Members that
 * yield an object go through GetObject and come back as another typed wrapper, so a caller walks
 * from Application through Documents, Document and Window to Selection and Find. The classes add
 * no fields of their own.
 */
#include "office/Word.h"

namespace pelmatic::office::word {

namespace {
// The kind travels beside the member constant in each call: a property is read with Get and
// assigned with Put, while Call is for methods.
constexpr auto Get = InvokeKind::PropertyGet;
constexpr auto Put = InvokeKind::PropertyPut;
constexpr auto Call = InvokeKind::Method;

// The non-const lvalue parameter keeps temporaries out: the result refers to the caller's
// variable, which has to outlive the call.
Variant Ref(Variant& v) { return Variant::Ref(v); }
} // namespace

word::Documents Application::Documents() const
{
    // Inside Application the bare name Documents finds this method, so the class has to be named
    // through word::.
    return GetObject<word::Documents>("Documents", ApplicationDocuments, Get);
}

void Application::ShowMe() const { invoke(ApplicationShowMe, Call); }

void Application::Activate() const { invoke(ApplicationActivate, Call); }

void Application::Quit(Variant& SaveChanges, Variant& OriginalFormat, Variant& RouteDocument) const
{
    invoke(ApplicationQuit, Call, Ref(SaveChanges), Ref(OriginalFormat), Ref(RouteDocument));
}

Document Documents::Add(Variant& Template, Variant& NewTemplate, Variant& DocumentType, Variant& Visible) const
{
    return GetObject<Document>("Document", DocumentsAdd, Call, Ref(Template), Ref(NewTemplate),
                               Ref(DocumentType), Ref(Visible));
}

Window Document::ActiveWindow() const { return GetObject<Window>("Window", DocumentActiveWindow, Get); }

void Document::Activate() const { invoke(DocumentActivate, Call); }

void Document::Close(Variant& SaveChanges, Variant& OriginalFormat, Variant& RouteDocument) const
{
    invoke(DocumentClose, Call, Ref(SaveChanges), Ref(OriginalFormat), Ref(RouteDocument));
}

word::CustomXMLParts Document::CustomXMLParts() const
{
    return GetObject<word::CustomXMLParts>("CustomXMLParts", DocumentCustomXMLParts, Get);
}

// The second argument is sent as a missing variant, not left off, so the call carries two
// arguments.
void CustomXMLParts::Add(const std::string& xml) const { invoke(CustomXMLPartsAdd, Call, xml, Variant::Missing()); }

word::View Window::View() const { return GetObject<word::View>("View", WindowView, Get); }

// For a property assignment the new value is the sole argument.
void Window::SetVisible(bool visible) const { invoke(WindowVisible, Put, visible); }

word::Selection Window::Selection() const
{
    return GetObject<word::Selection>("Selection", WindowSelection, Get);
}

void View::SetSeekView(std::int32_t value) const { invoke(ViewSeekView, Put, value); }

void Selection::SetText(const std::string& text) const { invoke(SelectionText, Put, text); }

void Selection::Collapse(Variant& Direction) const { invoke(SelectionCollapse, Call, Ref(Direction)); }

void Selection::Paste() const { invoke(SelectionPaste, Call); }

void Selection::InsertFile(const std::string& FileName, Variant& Range, Variant& ConfirmConversions,
                           Variant& Link, Variant& Attachment) const
{
    invoke(SelectionInsertFile, Call, FileName, Ref(Range), Ref(ConfirmConversions), Ref(Link), Ref(Attachment));
}

Variant Selection::MoveRight(Variant& Unit, Variant& Count, Variant& Extend) const
{
    // The result is handed back unconverted, so the caller reads the number from the Variant.
    return invoke(SelectionMoveRight, Call, Ref(Unit), Ref(Count), Ref(Extend));
}

void Selection::WholeStory() const { invoke(SelectionWholeStory, Call); }

word::Find Selection::Find() const { return GetObject<word::Find>("Find", SelectionFind, Get); }

Variant Find::Execute(Variant& FindText, Variant& MatchCase, Variant& MatchWholeWord, Variant& MatchWildcards,
                      Variant& MatchSoundsLike, Variant& MatchAllWordForms, Variant& Forward, Variant& Wrap,
                      Variant& Format, Variant& ReplaceWith, Variant& Replace, Variant& MatchKashida,
                      Variant& MatchDiacritics, Variant& MatchAlefHamza, Variant& MatchControl) const
{
    // The references follow the parameter list one for one. All share the type Variant, so
    // swapping two would still compile and silently change the search.
    return invoke(FindExecute, Call, Ref(FindText), Ref(MatchCase), Ref(MatchWholeWord), Ref(MatchWildcards),
                  Ref(MatchSoundsLike), Ref(MatchAllWordForms), Ref(Forward), Ref(Wrap), Ref(Format),
                  Ref(ReplaceWith), Ref(Replace), Ref(MatchKashida), Ref(MatchDiacritics), Ref(MatchAlefHamza),
                  Ref(MatchControl));
}

} // namespace pelmatic::office::word
