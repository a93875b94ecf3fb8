#include "engine/sync/WebStepExecutor.h"

// PLACEHOLDER EXECUTOR, REPLACED WHEN THE IMPORT AND EXPORT STEPS ARE MERGED.
// This build has no import or export step yet: every step fails with a processing-log
// line, so a run that reaches a step ends as failed and keeps its steps pending.

namespace {

class UnavailableStepExecutor : public SyncStepExecutor
{
public:
    explicit UnavailableStepExecutor(SyncRunState &state)
        : m_state(state)
    {
    }
    bool importStep(const datainfo &, const dados_dayarrd &step) override { return unavailable(step); }
    bool exportStep(const datainfo &, const dados_dayarrd &step) override { return unavailable(step); }

private:
    bool unavailable(const dados_dayarrd &step)
    {
        m_state.fail(QStringLiteral("ERRO: etapa %1 do dia %2 não disponível nesta versão")
                         .arg(step.OP_SENTIDO == 1 ? QStringLiteral("de importação") : QStringLiteral("de exportação"),
                              step.DT_MOVIMENTO));
        return false;
    }
    SyncRunState &m_state;
};

} // namespace

std::unique_ptr<SyncStepExecutor> makeWebStepExecutor(Tdm &, SyncRunState &state, std::function<void()>)
{
    return std::make_unique<UnavailableStepExecutor>(state);
}
