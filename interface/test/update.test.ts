import { beforeEach, describe, expect, it } from 'vitest';
import { isForcedUpdate } from '../src/update/forced';
import { updateFailureText, type UpdateStep } from '../src/update/failure';
import { checkForUpdate, UpdateOffer } from '../src/update/UpdateOffer';
import { commandError, installFakeBridge, settle, type FakeBridge } from './fakes';

describe('isForcedUpdate', () => {
  it.each([
    ['no manifest', undefined, false],
    ['null', null, false],
    ['a text manifest', 'forceUpdate', false],
    ['no flag', { version: '2.0.0' }, false],
    ['forceUpdate true', { forceUpdate: true }, true],
    ['forceUpdate false wins over force_update true', { forceUpdate: false, force_update: true }, false],
    ['forceUpdate null falls back to force_update', { forceUpdate: null, force_update: true }, true],
    ['only force_update true', { force_update: true }, true],
    ['a non-zero number', { forceUpdate: 2 }, true],
    ['zero', { forceUpdate: 0 }, false],
    ['non-empty text', { force_update: 'yes' }, true],
    ['empty text', { force_update: '' }, false],
    ['an object', { forceUpdate: {} }, false],
  ])('%s gives %s', (_name, manifest, forced) => {
    expect(isForcedUpdate(manifest)).toBe(forced);
  });
});

describe('checkForUpdate', () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = installFakeBridge();
  });

  it('asks with the service base URL and reads the record', async () => {
    bridge.handlers.check_desktop_update = () => ({
      rid: 7,
      currentVersion: '1.0.0',
      version: '1.2.0',
      date: null,
      body: '  修复若干问题\n',
      rawJson: { force_update: true, platforms: { 'linux-x86_64': { url: 'https://dl.test/ostrel', signature: 's' } } },
    });
    expect(await checkForUpdate()).toEqual({
      handle: { rid: 7 },
      info: {
        version: '1.2.0',
        currentVersion: '1.0.0',
        notes: '修复若干问题',
        forceUpdate: true,
        downloadUrl: 'https://dl.test/ostrel',
      },
    });
    expect(bridge.callsOf('check_desktop_update')).toEqual([{ apiBase: 'https://svc.test' }]);
  });

  it.each([
    ['no platform', {}],
    ['two platforms', { platforms: { a: { url: 'https://dl.test/a' }, b: { url: 'https://dl.test/b' } } }],
    ['an address that is not http or https', { platforms: { a: { url: 'file:///tmp/ostrel' } } }],
  ])('offers the service site for a download by hand with %s', async (_name, rawJson) => {
    bridge.handlers.check_desktop_update = () => ({ rid: 1, version: '1.2.0', rawJson });
    expect((await checkForUpdate())?.info.downloadUrl).toBe('https://svc.test/');
  });

  it.each([
    ['null', () => null],
    ['a rejection', () => Promise.reject('api_base 为空')],
  ])('treats %s as no update', async (_name, handler) => {
    bridge.handlers.check_desktop_update = handler;
    expect(await checkForUpdate()).toBeNull();
  });
});

describe('updateFailureText', () => {
  // What the updater and libcurl say (the text, its code and the text without its heading), and
  // what the user is told: one lead-in that says what to do, one colon style, the updater's words
  // after it.
  const failure = (text: string, code: string, detail: string) => commandError(text, code, detail);
  it.each<[string, unknown, UpdateStep, string]>([
    [
      'a download',
      failure('下载更新失败: Could not resolve host: dl.test', 'update.download_failed', 'Could not resolve host: dl.test'),
      'install',
      '下载更新失败，请检查网络后重试：Could not resolve host: dl.test',
    ],
    [
      'an HTTP status',
      failure('下载更新失败: 服务器返回 HTTP 404', 'update.download_status', '服务器返回 HTTP 404'),
      'install',
      '下载更新失败，请检查网络后重试：服务器返回 HTTP 404',
    ],
    [
      'a stalled download',
      failure('下载更新停滞：60 秒没有收到数据', 'update.download_failed', '停滞：60 秒没有收到数据'),
      'install',
      '下载更新失败，请检查网络后重试：停滞：60 秒没有收到数据',
    ],
    [
      'a signature',
      failure('更新签名无效: 文件签名校验失败', 'update.signature_invalid', '文件签名校验失败'),
      'install',
      '更新文件校验未通过，请重试以重新下载：文件签名校验失败',
    ],
    [
      'a signed version',
      failure('更新签名无效: 签名没有注明版本（应为 2.0.0）', 'update.signed_version_missing', '签名没有注明版本（应为 2.0.0）'),
      'install',
      '更新文件校验未通过，请重试以重新下载：签名没有注明版本（应为 2.0.0）',
    ],
    [
      'a replacement',
      failure('安装更新失败: 无法替换 /opt/ostrel: Permission denied', 'update.install_replace_failed', '无法替换 /opt/ostrel: Permission denied'),
      'install',
      '安装更新失败，请确认 Ostrel 所在的文件夹可写后重试，或手动下载新版本：无法替换 /opt/ostrel: Permission denied',
    ],
    [
      'a bundle',
      failure(
        '安装更新失败: 更新包中的应用程序包不能在 aarch64 处理器上运行',
        'update.bundle_wrong_arch',
        '更新包中的应用程序包不能在 aarch64 处理器上运行',
      ),
      'install',
      '安装更新失败，请确认 Ostrel 所在的文件夹可写后重试，或手动下载新版本：更新包中的应用程序包不能在 aarch64 处理器上运行',
    ],
    [
      'no key',
      failure('未配置更新公钥，无法安装更新', 'update.no_public_key', '未配置更新公钥，无法安装更新'),
      'install',
      '此版本无法自动更新，请手动下载新版本：未配置更新公钥，无法安装更新',
    ],
    [
      'a system package',
      failure('此版本由系统软件包安装，请使用软件包管理器更新到 2.0.0', 'update.installed_by_package', '此版本由系统软件包安装，请使用软件包管理器更新到 2.0.0'),
      'install',
      '此版本由系统软件包安装，请使用软件包管理器更新到 2.0.0',
    ],
    [
      'a code without advice',
      failure('更新公钥无效', 'update.public_key_invalid', '更新公钥无效'),
      'install',
      '更新失败，请稍后重试：更新公钥无效',
    ],
    ['a plain text', 'command updater|download_and_install not found', 'install', '更新失败，请稍后重试：command updater|download_and_install not found'],
    ['a text that reads like a known failure', '下载更新失败: x', 'install', '更新失败，请稍后重试：下载更新失败: x'],
    ['nothing', '', 'install', '更新失败，请稍后重试'],
    ['a restart', 'execv failed: No such file or directory', 'restart', '新版本已安装，但重启失败，请手动重新打开 Ostrel：execv failed: No such file or directory'],
  ])('%s', (_name, error, step, shown) => {
    expect(updateFailureText(error, step)).toBe(shown);
  });

  it('chooses its advice by the code, whatever the text says', () => {
    const reworded = failure('签名不对', 'update.signature_invalid', '校验失败');
    expect(updateFailureText(reworded, 'install')).toBe('更新文件校验未通过，请重试以重新下载：校验失败');
    const misleading = failure('更新签名无效: 文件签名校验失败', 'update.download_empty', '文件为空');
    expect(updateFailureText(misleading, 'install')).toBe('下载更新失败，请检查网络后重试：文件为空');
  });
});

describe('UpdateOffer', () => {
  let bridge: FakeBridge;
  let status: string[];
  let offer: UpdateOffer;
  beforeEach(async () => {
    bridge = installFakeBridge();
    bridge.handlers.check_desktop_update = () => ({ rid: 3, version: '2.0.0', body: ' ', rawJson: {} });
    status = [];
    offer = new UpdateOffer((t) => status.push(t));
    await offer.start();
  });

  it('opens with the fallback notes and forgets the offer on "稍后"', () => {
    expect(offer.state).toMatchObject({ open: true, info: { version: '2.0.0', notes: '', forceUpdate: false } });
    offer.later();
    expect(offer.state).toMatchObject({ open: false, info: null });
  });

  it('offers on a reload only an update that cannot be put off', async () => {
    const reloaded = new UpdateOffer(() => undefined);
    await reloaded.start(true);
    expect(reloaded.state.open).toBe(false);
    bridge.handlers.check_desktop_update = () => ({ rid: 4, version: '2.0.0', rawJson: { forceUpdate: true } });
    await reloaded.start(true);
    expect(reloaded.state).toMatchObject({ open: true, info: { forceUpdate: true } });
  });

  it('drops an answer that comes after the view has gone', async () => {
    const late = new UpdateOffer(() => undefined);
    const started = late.start();
    late.dispose();
    await started;
    expect(late.state.open).toBe(false);
  });

  it('downloads with progress, then restarts', async () => {
    const seen: unknown[] = [];
    offer.subscribe(() => seen.push(offer.state.progress));
    bridge.handlers['updater|download_and_install'] = async () => {
      bridge.emit('updater://progress', { downloaded: 512, total: 2048 });
      bridge.emit('updater://progress', { downloaded: 1024, total: null });
      return null;
    };
    await offer.install();
    expect(seen).toContainEqual({ downloaded: 512, total: 2048 });
    expect(seen).toContainEqual({ downloaded: 1024, total: null });
    expect(bridge.callsOf('updater|download_and_install')).toEqual([{ rid: 3 }]);
    expect(bridge.callsOf('app|restart')).toHaveLength(1);
    expect(status).toEqual(['正在下载更新…', '更新完成，正在重启…']);
    expect(bridge.listenerCount('updater://progress')).toBe(0);
  });

  it('shows a failure in the dialog too, stays open and can try again', async () => {
    bridge.handlers['updater|download_and_install'] = async () => {
      bridge.emit('updater://progress', { downloaded: 512, total: 2048 });
      throw commandError('更新签名无效: 文件签名校验失败', 'update.signature_invalid', '文件签名校验失败');
    };
    await offer.install();
    const failed = '更新文件校验未通过，请重试以重新下载：文件签名校验失败';
    expect(status).toEqual(['正在下载更新…', failed]);
    expect(offer.state).toMatchObject({ open: true, updating: false, progress: null, error: failed });

    let retrying: Record<string, unknown> = {};
    bridge.handlers['updater|download_and_install'] = () => void (retrying = { ...offer.state });
    bridge.handlers['app|restart'] = () => Promise.reject('无法重启');
    await offer.install();
    expect(retrying).toMatchObject({ updating: true, error: null });
    expect(status.at(-1)).toBe('新版本已安装，但重启失败，请手动重新打开 Ostrel：无法重启');
    expect(offer.state.error).toBe(status.at(-1));
  });

  it('opens the download by hand and quits on request', async () => {
    offer.downloadByHand();
    offer.quit();
    await settle();
    expect(bridge.callsOf('opener|open_url')).toEqual([{ url: 'https://svc.test/' }]);
    expect(bridge.callsOf('app|exit')).toEqual([{ code: 0 }]);
  });

  it('cannot put off a forced update', async () => {
    bridge.handlers.check_desktop_update = () => ({ rid: 4, version: '3.0.0', body: '', rawJson: { forceUpdate: true } });
    const forced = new UpdateOffer(() => undefined);
    await forced.start();
    forced.later();
    await settle();
    expect(forced.state).toMatchObject({ open: true, info: { forceUpdate: true } });
  });
});
