#include "base/SyncStatus.h"

#include "base/Formats.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include "base/PrivateFiles.h"

#include <QSaveFile>

namespace velorix::base {

namespace {

// Local time with its offset, so the file reads the same whatever zone reads it back.
QString timeText(const QDateTime& t) {
    return t.isValid() ? IsoLocalTime(t) : QString();
}

QDateTime timeOf(const QJsonValue& v) {
    const QString s = v.toString();
    if (s.isEmpty()) return {};
    return QDateTime::fromString(s, Qt::ISODate).toLocalTime();
}

}  // namespace

void SyncStatus::record(const QString& routine, const QDateTime& when, const Outcome& outcome) {
    RoutineStatus& r = routines_[routine];
    r.lastAttempt = when;
    if (outcome.ok) {
        r.lastSuccess = when;
        r.records = outcome.records;
        r.failingSince = QDateTime();
    } else {
        r.lastFailureAt = when;
        r.lastFailure = outcome.failure;
        if (!r.failingSince.isValid()) r.failingSince = when;
    }
}

const RoutineStatus* SyncStatus::routine(const QString& name) const {
    const auto it = routines_.find(name);
    return it == routines_.end() ? nullptr : &it->second;
}

QDateTime SyncStatus::lastDelivered(const QString& routine) const {
    const RoutineStatus* r = this->routine(routine);
    return r && r->lastDelivered.isValid() ? r->lastDelivered : lastCompleteDetailCycle;
}

SyncStatus SyncStatus::load(const QString& path) {
    SyncStatus s;
    QByteArray bytes;
    if (!ReadRegularFile(path, bytes, nullptr)) return s;
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    const QJsonObject routines = root.value("rotinas").toObject();
    for (auto it = routines.begin(); it != routines.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        RoutineStatus r;
        r.lastAttempt = timeOf(o.value("ultima_tentativa"));
        r.lastSuccess = timeOf(o.value("ultimo_sucesso"));
        r.records = o.value("registros").toInteger();
        r.lastFailureAt = timeOf(o.value("ultima_falha"));
        r.lastFailure = o.value("falha").toString();
        r.failingSince = timeOf(o.value("falhando_desde"));
        r.lastDelivered = timeOf(o.value("ultimo_envio_completo"));
        s.routines_[it.key()] = r;
    }
    if (root.contains("ultimo_ciclo")) {
        const QJsonObject c = root.value("ultimo_ciclo").toObject();
        CycleRecord cycle;
        cycle.start = timeOf(c.value("inicio"));
        cycle.end = timeOf(c.value("fim"));
        cycle.mode = c.value("modo").toString();
        for (const QJsonValue& v : c.value("falhas").toArray()) cycle.failed << v.toString();
        if (cycle.start.isValid()) s.lastCycle_ = cycle;
    }
    s.lastCompleteDetailCycle = timeOf(root.value("ultimo_ciclo_detalhado_completo"));
    return s;
}

bool SyncStatus::save(const QString& path, QString* error) const {
    QJsonObject routines;
    for (const auto& [name, r] : routines_) {
        QJsonObject o;
        o["ultima_tentativa"] = timeText(r.lastAttempt);
        o["ultimo_sucesso"] = timeText(r.lastSuccess);
        o["registros"] = r.records;
        o["ultima_falha"] = timeText(r.lastFailureAt);
        o["falha"] = r.lastFailure;
        o["falhando_desde"] = timeText(r.failingSince);
        if (r.lastDelivered.isValid()) o["ultimo_envio_completo"] = timeText(r.lastDelivered);
        routines[name] = o;
    }
    QJsonObject root;
    root["rotinas"] = routines;
    if (lastCycle_) {
        QJsonObject c;
        c["inicio"] = timeText(lastCycle_->start);
        c["fim"] = timeText(lastCycle_->end);
        c["modo"] = lastCycle_->mode;
        c["falhas"] = QJsonArray::fromStringList(lastCycle_->failed);
        root["ultimo_ciclo"] = c;
    }
    root["ultimo_ciclo_detalhado_completo"] = timeText(lastCompleteDetailCycle);

    QString why;
    bool refused = false;
    if (!ReplaceFile(path, QJsonDocument(root).toJson(), &why, &refused)) {
        if (error) *error = refused ? why : QStringLiteral("Unable to write to %1: %2").arg(path, why);
        return false;
    }
    return true;
}

}  // namespace velorix::base
