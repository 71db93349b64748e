// The options base of languages that can work through a language server: completion and
// declaration lookup go to the server while UseServer is set, else to the inherited ways; and the
// filler that makes a file's items from the server's document symbols.
#pragma once

#include "codemodel/fill/file_items_filler.h"
#include "codemodel/scriptlangs/common_opts.h"
#include "parsers/lsp/lsp_session.h"

#include <memory>
#include <string>

namespace orvik {

class TLangServerOpts : public TCommonOpts {
public:
    TLangServerOpts();
    ~TLangServerOpts() override;

    std::unique_ptr<TLangServerSession> Session;
    bool UseServer = false;
    // Set by a command line whose server speaks TCP (1); what the server mode was is kept only.
    int ServerMode = 0;

    // With UseServer: the server's completion items; otherwise the inherited list.
    void FillCompletionList(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) override;
    // With UseServer: the server's definition and hover at the caret; true only when either was
    // found. Otherwise the inherited lookup.
    bool FindDeclaration(TLangsItemInfo& itemInfo) override;

    // The transport of a connection to Host and Port.
    virtual std::unique_ptr<TCustomTransportClient> CreateTransport(const std::string& host, uint16_t port,
                                                                    bool framing);
    // The server program and its parameters for Host and Port; false in this class.
    virtual bool GetServerCommandLine(std::string& exe, std::string& params, std::string& host, uint16_t& port);

    // Makes the connection (transport from CreateTransport with framing, endpoint, command-line
    // provider, the file types it serves) and sets UseServer.
    void ConnectServer(const TFileTypeSet& fileTypes);
};

// The protocol's symbol kinds and the code model's item kinds.
int ClampSymbolKind(int64_t kind);
uint8_t SymbolKindToItemKind(int kind);

class TLangServerFillFileItems : public TLangsFillFileItems {
public:
    using TLangsFillFileItems::TLangsFillFileItems;
    // Always true, also when nothing was added.
    bool Fill(TLangsFillFileItemsRec& request) override;
    void LspFillFromSymbolInformation(const IPtr<IJsonArray>& symbols);
    void LspFillFromDocumentSymbols(const IPtr<IJsonArray>& symbols, int32_t parent);
};

}  // namespace orvik
