import { apiBase, COMMANDS, invoke } from '../platform';
import type { CatalogModel } from '../service/models';

/** The shell's answer to every configuration command. */
export interface CodexConfigStatus {
  applied: boolean;
  codexHome?: string;
  baseUrl?: string | null;
  hasBackup?: boolean;
  modelProvider?: string | null;
  modelCount?: number;
}

export interface RestartOutcome {
  killed: boolean;
  started: boolean;
  message: string;
}

export function codexConfigStatus(): Promise<CodexConfigStatus> {
  return invoke<CodexConfigStatus>(COMMANDS.codexConfigStatus);
}

export function applyCodexConfig(apiKey: string, models: CatalogModel[]): Promise<CodexConfigStatus> {
  return invoke<CodexConfigStatus>(COMMANDS.applyCodexConfig, { apiKey, apiBase: apiBase(), models });
}

export function clearCodexConfig(): Promise<CodexConfigStatus> {
  return invoke<CodexConfigStatus>(COMMANDS.clearCodexConfig);
}

export function restartCodex(): Promise<RestartOutcome> {
  return invoke<RestartOutcome>(COMMANDS.restartCodex);
}

/** " · 已注入 n 个模型" for a status that wrote models, else nothing. */
export function injectedModelsSuffix(status: CodexConfigStatus): string {
  const n = typeof status.modelCount === 'number' ? status.modelCount : 0;
  return n > 0 ? ` · 已注入 ${n} 个模型` : '';
}
