// The built-in "Word.Application" server: Selection and Find.
#include "ooxml/doc/WordObjects.h"
#include "text/Utf8.h"

#include "platform/Paths.h"
#include "office/MemberTable.h"
#include "ooxml/doc/Xml.h"

namespace pelmatic::ooxml::doc {
namespace {

using office::DispId;
using office::InvokeKind;
using office::Variant;
namespace word = office::word;

// Serves the one member Execute by turning positional automation arguments into a FindRequest for
// the DocumentState it shares with the selection that created it.
class FindObject final : public office::Dispatch {
public:
    explicit FindObject(std::shared_ptr<DocumentState> state) : m_state(std::move(state)) {}
    Variant Invoke(DispId id, InvokeKind kind, std::span<Variant> args) override
    {
        return Guarded([&] {
            if (id == word::FindExecute && kind == InvokeKind::Method)
                return Variant::Bool(Execute(args));
            NoMember("Find", id, kind);
        });
    }

private:
    // FindText, MatchCase, MatchWholeWord, MatchWildcards, MatchSoundsLike, MatchAllWordForms,
    // Forward, Wrap, Format, ReplaceWith, Replace, MatchKashida, MatchDiacritics, MatchAlefHamza,
    // MatchControl.
    bool Execute(std::span<Variant> args)
    {
        // The index is the argument's position and null marks a position not refused here. True at
        // position 3 fails with MatchWildcards in the message; False or an omitted argument
        // passes. Positions 11 to 14 are not looked at.
        static const char* const unsupported[] = {nullptr, nullptr, nullptr, "MatchWildcards", "MatchSoundsLike",
                                                  "MatchAllWordForms", nullptr, nullptr, "Format"};
        for (std::size_t i = 0; i < std::size(unsupported); ++i)
            if (unsupported[i] && BoolArgument(args, i, false))
                FailWord(office::DispException, std::string("Поиск с параметром ") + unsupported[i] +
                                                    " не поддерживается.");
        FindRequest request;
        RequireArgument(args, 0, "Find.Execute: не задан текст для поиска.");
        request.text = TextArgument(args, 0);
        request.matchCase = BoolArgument(args, 1, false);
        request.wholeWord = BoolArgument(args, 2, false);
        request.forward = BoolArgument(args, 6, true);
        request.wrap = static_cast<int>(IntArgument(args, 7, 0));
        // An omitted ReplaceWith becomes empty text and cannot be told from an empty one, so
        // whether to replace rests on the Replace argument alone.
        request.replaceWith = TextArgument(args, 9);
        request.replace = static_cast<int>(IntArgument(args, 10, 0));
        // Word's values are 0 for no replacement, 1 for the first match and 2 for all; anything
        // else is refused before the search starts.
        if (request.replace < 0 || request.replace > 2)
            FailWord(office::DispException, "Find.Execute: недопустимое значение Replace " +
                                                std::to_string(request.replace) + ".");
        return m_state->Find(request);
    }

    std::shared_ptr<DocumentState> m_state;
};

// Maps the Selection members onto calls of the shared DocumentState. A case whose invoke kind does
// not fit breaks out of the switch and ends in NoMember, just like an unknown id.
class SelectionObject final : public office::Dispatch {
public:
    // The state is copied rather than moved, because both members need it; a move into the first
    // would hand the Find object a null pointer.
    explicit SelectionObject(std::shared_ptr<DocumentState> state)
        : m_state(state), m_find(std::make_shared<FindObject>(state))
    {
    }
    Variant Invoke(DispId id, InvokeKind kind, std::span<Variant> args) override
    {
        return Guarded([&] {
            // Runs ahead of every member with its result unused, so an error thrown here stops the
            // call before anything is changed.
            m_state->Document();
            switch (id) {
            case word::SelectionText:
                if (kind == InvokeKind::PropertyPut) {
                    RequireArgument(args, 0, "Text: не задано значение.");
                    m_state->SetText(TextArgument(args, 0));
                    return Variant();
                }
                if (kind == InvokeKind::PropertyGet)
                    return Variant::String(EncodeSelected());
                break;
            case word::SelectionFind:
                if (kind == InvokeKind::PropertyGet)
                    return Variant::Object(m_find);
                break;
            case word::SelectionCollapse:
                // Only an explicit 0 passes true; an omitted argument reads as 1 and, like any
                // other value, passes false.
                if (kind == InvokeKind::Method) {
                    // wdCollapseStart 1 (the default), wdCollapseEnd 0.
                    m_state->Collapse(IntArgument(args, 0, 1) == 0);
                    return Variant();
                }
                break;
            case word::SelectionPaste:
                if (kind == InvokeKind::Method) {
                    m_state->Paste();
                    return Variant();
                }
                break;
            case word::SelectionInsertFile:
                if (kind == InvokeKind::Method)
                    return InsertFile(args);
                break;
            case word::SelectionMoveRight:
                // Unit, Count and Extend default to one character, once, without extending; any
                // Extend other than 0 extends the selection.
                if (kind == InvokeKind::Method)
                    return Variant::I4(m_state->MoveRight(static_cast<int>(IntArgument(args, 0, 1)),
                                                          static_cast<int>(IntArgument(args, 1, 1)),
                                                          IntArgument(args, 2, 0) != 0));
                break;
            case word::SelectionWholeStory:
                if (kind == InvokeKind::Method) {
                    m_state->WholeStory();
                    return Variant();
                }
                break;
            default:
                break;
            }
            // NoMember does not return, so the lambda needs no value after it.
            NoMember("Selection", id, kind);
        });
    }

private:
    Variant InsertFile(std::span<Variant> args)
    {
        RequireArgument(args, 0, "InsertFile: не задано имя файла.");
        // An empty Range is treated as omitted. Position 2, ConfirmConversions, is not read, and
        // the refusals all come before the document state is touched.
        if (Argument(args, 1) && !TextArgument(args, 1).empty())
            FailWord(office::DispException, "InsertFile: вставка части файла (Range) не поддерживается.");
        if (BoolArgument(args, 3, false) || BoolArgument(args, 4, false))
            FailWord(office::DispException, "InsertFile: связывание с файлом (Link, Attachment) не поддерживается.");
        // The conversion is explicit because a path built from a plain narrow string on Windows
        // would be read in the system code page and spoil names outside it.
        m_state->InsertFile(platform::PathFromUtf8(TextArgument(args, 0)));
        return Variant();
    }

    std::string EncodeSelected();

    std::shared_ptr<DocumentState> m_state;
    // Made once, so repeated reads of Find give the same object. It holds the state but not this
    // selection, which avoids an ownership cycle and lets a caller keep it after the selection is
    // gone.
    std::shared_ptr<office::Dispatch> m_find;
};

std::string SelectionObject::EncodeSelected()
{
    // Works on a copy, leaving the document's text alone. Word's manual line break (\v) becomes \n
    // and its cell mark (\a) becomes \r, one character for one: "a\vb\a" reads as "a\nb\r".
    auto text = m_state->SelectedText();
    for (auto& c : text) {
        if (c == U'\v')
            c = U'\n';
        else if (c == U'\a')
            c = U'\r';
    }
    return text::EncodeUtf8(text);
}

} // namespace

std::shared_ptr<office::Dispatch> CreateSelection(std::shared_ptr<DocumentState> state)
{
    // Every call makes a new object, but those given the same state act on the same selection.
    return std::make_shared<SelectionObject>(std::move(state));
}

} // namespace pelmatic::ooxml::doc
