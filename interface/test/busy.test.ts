import { describe, expect, it } from 'vitest';
import { isBusy } from '../src/main/busy';
import { MainController, type MainState } from '../src/main/MainController';
import { TrayPanelModel } from '../src/tray/TrayPanelModel';
import { UpdateOffer, type UpdateState } from '../src/update/UpdateOffer';
import { installFakeBridge, installFakeService, settle } from './fakes';

describe('isBusy', () => {
  const main = new MainController().state;
  const update = new UpdateOffer(() => undefined).state;

  it.each<[string, Partial<MainState>, Partial<UpdateState>, boolean]>([
    ['signing in (polling the ticket)', { authorizing: true }, {}, true],
    ["a button's action running", { busy: true }, {}, true],
    ['the install-success question open', { installConfirmOpen: true }, {}, true],
    ['the quit question open', { quitOpen: true }, {}, true],
    ['the update offer open', {}, { open: true }, true],
    ['an update downloading', {}, { updating: true, progress: { downloaded: 1, total: 10 } }, true],
    ['an update installing', {}, { updating: true, progress: { downloaded: 10, total: 10 } }, true],
    ['nothing running', {}, {}, false],
    [
      'signed in, with a status, after a failed update put off',
      { key: 'k', keyRead: true, statusText: '已同步用量', codexApplied: true },
      { error: '下载更新失败' },
      false,
    ],
  ])('%s', (_name, mainPatch, updatePatch, busy) => {
    expect(isBusy({ ...main, ...mainPatch }, { ...update, ...updatePatch })).toBe(busy);
  });
});

describe('reporting', () => {
  it('sends the first value, then each change once, until the view goes', async () => {
    const bridge = installFakeBridge();
    installFakeService();
    bridge.handlers.check_desktop_update = () => ({ rid: 1, version: '2.0.0' });
    const c = new MainController();
    await c.start(); // signed out; the update offer opens
    c.updateOffer.later();
    c.openQuitDialog();
    c.setStatus('不算变化');
    c.closeQuitDialog();
    const answer = c.askRestart();
    await c.answerRestart(false);
    await answer;
    c.dispose();
    c.openQuitDialog();
    expect(bridge.callsOf('app|set_busy').map((a) => a.busy)).toEqual([false, true, false, true, false, true, false]);
  });

  it('has the tray panel say once that it is idle, and ignores a failed call', async () => {
    const bridge = installFakeBridge('tray-panel');
    installFakeService();
    bridge.handlers['app|set_busy'] = () => Promise.reject('unknown command: app|set_busy');
    const panel = new TrayPanelModel();
    panel.start();
    await settle();
    panel.dispose();
    expect(bridge.callsOf('app|set_busy')).toEqual([{ busy: false }]);
  });
});
