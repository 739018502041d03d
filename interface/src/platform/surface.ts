// Every command, event and store name that the page and the native side share: the page's half of the
// surface. The native half is src/surface/names.h; a test holds the two lists equal, so a name is
// changed on both sides or on none.

/** The program's commands, and the shell's own facilities. */
export const COMMANDS = {
  applyCodexConfig: 'apply_codex_config',
  installCodexConfig: 'install_codex_config',
  clearCodexConfig: 'clear_codex_config',
  codexConfigStatus: 'codex_config_status',
  restartCodex: 'restart_codex',
  checkDesktopUpdate: 'check_desktop_update',
  downloadAndInstallUpdate: 'updater|download_and_install',
  storeLoad: 'store|load',
  storeGet: 'store|get',
  storeSet: 'store|set',
  storeDelete: 'store|delete',
  storeHas: 'store|has',
  openUrl: 'opener|open_url',
  windowHide: 'window|hide',
  windowStartDragging: 'window|start_dragging',
  appExit: 'app|exit',
  appRestart: 'app|restart',
  appSetBusy: 'app|set_busy',
  appKeepViewState: 'app|keep_view_state',
} as const;

/** The events the shell sends. */
export const EVENTS = {
  configInstalled: 'codex-config-installed',
  configCleared: 'codex-config-cleared',
  configError: 'codex-config-error',
  configChanged: 'codex-config-changed',
  trayUsageRefresh: 'tray-usage-refresh',
  updateProgress: 'updater://progress',
  focus: 'window://focus',
  blur: 'window://blur',
} as const;

/** The store the pages keep their state in (native code reads it too), and its key of the signed-in key. */
export const STORE = {
  file: 'ostrel.json',
  apiKey: 'apiKey',
} as const;
