import type { DB } from '../db.js';
import { dataTotalSize } from '../domain/plugins.js';

export interface InstallRow {
  channel_id: string;
  plugin_id: string;
  version: string;
  enabled: 0 | 1;
}

const INSTALL_COLUMNS = 'channel_id, plugin_id, version, enabled';

/** Channel installs of catalogue plugins, the revoked plugins, and each install's stored data. */
export class Plugins {
  constructor(private db: DB) {}

  // Revocations

  revokedIds(): string[] {
    return (this.db.prepare('SELECT plugin_id FROM plugin_revocations ORDER BY revoked_at, plugin_id').all() as { plugin_id: string }[])
      .map((r) => r.plugin_id);
  }

  isRevoked(pluginId: string): boolean {
    return this.db.prepare('SELECT 1 FROM plugin_revocations WHERE plugin_id = ?').get(pluginId) !== undefined;
  }

  /** Whether anything changed. */
  setRevoked(pluginId: string, revoked: boolean): boolean {
    const result = revoked
      ? this.db.prepare('INSERT INTO plugin_revocations (plugin_id, revoked_at) VALUES (?, ?) ON CONFLICT DO NOTHING').run(pluginId, Date.now())
      : this.db.prepare('DELETE FROM plugin_revocations WHERE plugin_id = ?').run(pluginId);
    return result.changes > 0;
  }

  // Installs

  installsIn(channelId: string): InstallRow[] {
    return this.db.prepare(`SELECT ${INSTALL_COLUMNS} FROM plugin_installs WHERE channel_id = ? ORDER BY installed_at, rowid`)
      .all(channelId) as InstallRow[];
  }

  install(channelId: string, pluginId: string): InstallRow | undefined {
    return this.db.prepare(`SELECT ${INSTALL_COLUMNS} FROM plugin_installs WHERE channel_id = ? AND plugin_id = ?`)
      .get(channelId, pluginId) as InstallRow | undefined;
  }

  /** The channels that have the plugin installed. */
  channelsWith(pluginId: string): string[] {
    return (this.db.prepare('SELECT channel_id FROM plugin_installs WHERE plugin_id = ? ORDER BY channel_id').all(pluginId) as { channel_id: string }[])
      .map((r) => r.channel_id);
  }

  /** Installs the version, enabled; an existing install moves to it and is enabled again. Answers whether it is new. */
  put(channelId: string, pluginId: string, version: string, by: string): { row: InstallRow; created: boolean } {
    return this.db.transaction(() => {
      const created = this.install(channelId, pluginId) === undefined;
      this.db.prepare(
        `INSERT INTO plugin_installs (channel_id, plugin_id, version, enabled, installed_by, installed_at) VALUES (?, ?, ?, 1, ?, ?)
         ON CONFLICT (channel_id, plugin_id) DO UPDATE SET version = excluded.version, enabled = 1`,
      ).run(channelId, pluginId, version, by, Date.now());
      return { row: this.install(channelId, pluginId)!, created };
    })();
  }

  setEnabled(channelId: string, pluginId: string, enabled: boolean): InstallRow | undefined {
    this.db.prepare('UPDATE plugin_installs SET enabled = ? WHERE channel_id = ? AND plugin_id = ?').run(enabled ? 1 : 0, channelId, pluginId);
    return this.install(channelId, pluginId);
  }

  /** The install's data stays: installing the plugin again brings it back. */
  uninstall(channelId: string, pluginId: string): boolean {
    return this.db.prepare('DELETE FROM plugin_installs WHERE channel_id = ? AND plugin_id = ?').run(channelId, pluginId).changes > 0;
  }

  // Data: one JSON text per key

  dataGet(channelId: string, pluginId: string, key: string): string | undefined {
    const row = this.db.prepare('SELECT value FROM plugin_data WHERE channel_id = ? AND plugin_id = ? AND key = ?')
      .get(channelId, pluginId, key) as { value: string } | undefined;
    return row?.value;
  }

  /**
   * Stores the value unless the plugin's data in the channel would then exceed `quota`
   * characters (counted as the whole serialised object of keys); answers whether it was stored.
   */
  dataPut(channelId: string, pluginId: string, key: string, valueJson: string, size: number, quota: number): boolean {
    return this.db.transaction(() => {
      const { sum, n } = this.db.prepare(
        'SELECT COALESCE(SUM(size), 0) AS sum, COUNT(*) AS n FROM plugin_data WHERE channel_id = ? AND plugin_id = ? AND key != ?',
      ).get(channelId, pluginId, key) as { sum: number; n: number };
      if (dataTotalSize([sum, size], n + 1) > quota) return false;
      this.db.prepare(
        `INSERT INTO plugin_data (channel_id, plugin_id, key, value, size) VALUES (?, ?, ?, ?, ?)
         ON CONFLICT (channel_id, plugin_id, key) DO UPDATE SET value = excluded.value, size = excluded.size`,
      ).run(channelId, pluginId, key, valueJson, size);
      return true;
    })();
  }

  dataDelete(channelId: string, pluginId: string, key: string): boolean {
    return this.db.prepare('DELETE FROM plugin_data WHERE channel_id = ? AND plugin_id = ? AND key = ?').run(channelId, pluginId, key).changes > 0;
  }
}
