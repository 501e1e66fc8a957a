#pragma once

#include "core/database/effect_preset_dao.h"

#include <memory>
#include <utility>

namespace quorvel {

// What the effect preset store programs against; the implementation forwards every
// call to its DAO (errors propagate unchanged).
class EffectPresetPersistenceRepository {
public:
    virtual ~EffectPresetPersistenceRepository() = default;

    virtual std::vector<EffectPresetRecord> fetchAllPresets() = 0;
    virtual void upsertPreset(const EffectPresetRecord& record) = 0;
};

class DriftEffectPresetPersistenceRepository final : public EffectPresetPersistenceRepository {
public:
    explicit DriftEffectPresetPersistenceRepository(std::shared_ptr<EffectPresetDao> dao) : m_dao(std::move(dao)) {}

    std::vector<EffectPresetRecord> fetchAllPresets() override { return m_dao->fetchAllPresets(); }
    void upsertPreset(const EffectPresetRecord& record) override { m_dao->upsertPreset(record); }

private:
    std::shared_ptr<EffectPresetDao> m_dao;
};

} // namespace quorvel
