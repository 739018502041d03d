// `ostrel doctor` and `ostrel usage` as a person runs them: the built program against the dev
// service and a temporary Codex home, in each state the chain can be in.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { chmod, mkdir, mkdtemp, readFile, rm, unlink, writeFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { startDevService } from '../../tools/testing/dev-service.mjs';

const OSTREL = process.env.OSTREL_BIN || '';
const KEY = 'sk-dev-test';
const CODEX = fileURLToPath(new URL('../../tools/codex-cli/node_modules/.bin/codex', import.meta.url));

function runOstrel(args, env) {
  return new Promise((resolve, reject) => {
    const child = spawn(OSTREL, args, { env, stdio: ['ignore', 'pipe', 'pipe'], timeout: 60_000 });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => { stdout += d; });
    child.stderr.on('data', (d) => { stderr += d; });
    child.on('error', reject);
    child.on('close', (code) => resolve({ code, stdout, stderr }));
  });
}

// A stand-in Codex CLI that answers the doctor's questions from the Codex home as a Codex of
// today would: the catalog's models, the image skill when its file is there, no warnings.
const STAND_IN = `#!/bin/sh
case "$1 $2" in
  "--version "*) echo "codex-cli 0.0.0-test" ;;
  "debug models") exec node -e 'const c = require(process.env.CODEX_HOME + "/ostrel.models.json");
    console.log(JSON.stringify({ models: c.models.map((m) => ({ slug: m.slug })) }))' ;;
  "debug prompt-input") if [ -f "$CODEX_HOME/skills/gpt-image2/SKILL.md" ]; then
    echo "- gpt-image2: (file: r0/gpt-image2/SKILL.md)"; fi ;;
  "doctor --json") echo '{"checks":{"config.load":{"details":{}},"auth.credentials":{"details":{"auth storage mode":"File"}}}}' ;;
  *) exit 2 ;;
esac
`;

// A clean environment: its own HOME, Codex home and data folder, and a stand-in Codex CLI.
async function world(t) {
  const root = await mkdtemp(path.join(os.tmpdir(), 'ostrel-doctor-'));
  t.after(() => rm(root, { recursive: true, force: true }));
  const codexBin = path.join(root, 'codex');
  await writeFile(codexBin, STAND_IN);
  await chmod(codexBin, 0o755);
  const env = { PATH: process.env.PATH, HOME: root, CODEX_HOME: path.join(root, 'codex-home'),
    XDG_DATA_HOME: path.join(root, 'data'), CODEX_BIN: codexBin, LANG: 'C.UTF-8' };
  return { root, env, home: env.CODEX_HOME };
}

async function apply(w, base, key = KEY) {
  const reply = await fetch(`${base}/api/codex/desktop/models`, { headers: { 'x-api-key': KEY } });
  const models = path.join(w.root, 'models.json');
  await writeFile(models, JSON.stringify((await reply.json()).data));
  const done = await runOstrel(['config', 'apply', '--api-base', base, '--models', models],
    { ...w.env, OSTREL_API_KEY: key });
  assert.equal(done.code, 0, done.stderr);
}

const levelsOf = (result, checks) => checks.map((c) => result.by[c].level);

async function doctor(env) {
  const run = await runOstrel(['doctor', '--json'], env);
  const findings = JSON.parse(run.stdout);
  for (const f of findings) assert.deepEqual(Object.keys(f), ['check', 'ok', 'level', 'detail', 'fix']);
  const failed = findings.filter((f) => !f.ok).map((f) => f.check).sort();
  return { code: run.code, findings, failed, by: Object.fromEntries(findings.map((f) => [f.check, f])) };
}

describe('ostrel doctor', { skip: !OSTREL && 'OSTREL_BIN does not name a built ostrel' }, () => {
  let service;
  before(async () => { service = await startDevService(); });
  after(() => service?.stop());

  // Each state: how to get there from an applied home (or none), and the links that must fail.
  const states = [
    { name: 'nothing applied', applied: false,
      failed: ['auth', 'catalog', 'codexHome', 'config', 'imageSkill', 'service'] },
    { name: 'applied', failed: [] },
    { name: 'key revoked', key: 'sk-revoked-by-the-service', failed: ['service'],
      detail: { service: /拒绝了密钥（HTTP 401）/ } },
    { name: 'catalog deleted', failed: ['catalog'],
      change: (w) => unlink(path.join(w.home, 'ostrel.models.json')), detail: { catalog: /不存在/ } },
    { name: 'skill folder removed', failed: ['codexSkill', 'imageSkill'],
      change: (w) => rm(path.join(w.home, 'skills/gpt-image2'), { recursive: true }),
      detail: { codexSkill: /^Codex 没有加载 gpt-image2 技能$/ } },
    { name: 'skill edited', failed: ['imageSkill'],
      change: (w) => writeFile(path.join(w.home, 'skills/gpt-image2/SKILL.md'), 'edited\n'),
      detail: { imageSkill: /SKILL\.md 与内置版本不同/ } },
    { name: 'state file gone', failed: [], change: (w) => unlink(path.join(w.home, 'ostrel-state.json')),
      warned: ['state'] },
    { name: 'Node.js too old, Codex CLI broken', failed: ['codexCli', 'node'],
      change: async (w) => {
        const bin = path.join(w.root, 'bin');
        await mkdir(bin);
        await writeFile(path.join(bin, 'node'), '#!/bin/sh\necho v16.20.2\n', { mode: 0o755 });
        await writeFile(w.env.CODEX_BIN, '#!/bin/sh\necho "no such option" >&2\nexit 2\n');
        w.env.PATH = `${bin}:${w.env.PATH}`;
      },
      // Codex cannot be asked either: its links say so and pass.
      warned: ['codexModels', 'codexSkill', 'codexWarnings', 'codexCredentials'],
      detail: { node: /^Node\.js v16\.20\.2 太旧$/, codexCli: /--version 失败: no such option$/,
        codexModels: /^codex debug models 没有回答: no such option$/ } },
  ];
  for (const state of states) {
    test(state.name, async (t) => {
      const w = await world(t);
      if (state.applied !== false) await apply(w, service.base, state.key);
      await state.change?.(w);
      const result = await doctor(w.env);
      assert.deepEqual(result.failed, state.failed, JSON.stringify(result.findings, null, 1));
      assert.equal(result.code, state.failed.length === 0 ? 0 : 1);
      for (const f of result.findings) assert.equal(f.fix === '', ['ok', 'skipped'].includes(f.level), f.check);
      const warned = result.findings.filter((f) => f.level === 'warn').map((f) => f.check);
      assert.deepEqual(warned, state.warned ?? []);
      for (const [check, pattern] of Object.entries(state.detail ?? {})) {
        assert.match(result.by[check].detail, pattern);
      }
      if (state.failed.length === 0) {
        assert.match(result.by.service.detail, /模型接口可用，\d+ 个模型/);
        assert.match(result.by.codexCli.detail, /codex-cli 0\.0\.0-test/);
        assert.match(result.by.node.detail, /^Node\.js v\d+/);
      }
    });
  }

  test('service down: the network error, with a short time limit', async (t) => {
    const w = await world(t);
    const down = await startDevService();
    await apply(w, down.base);
    await down.stop();
    const started = Date.now();
    const result = await doctor(w.env);
    assert.deepEqual(result.failed, ['service']);
    assert.match(result.by.service.detail, /^连接服务失败: /);
    assert.ok(Date.now() - started < 30_000);
  });

  test('the readable report: a mark, the detail and one line to mend each link', async (t) => {
    const w = await world(t);
    await apply(w, service.base);
    await unlink(path.join(w.home, 'ostrel.models.json'));
    const run = await runOstrel(['doctor'], w.env);
    assert.equal(run.code, 1);
    assert.match(run.stdout, /^✓ Codex 目录: /m);
    assert.match(run.stdout, /^✗ 模型目录: .*不存在\n {4}修复: 执行 ostrel config install/m);
    assert.match(run.stdout, /^1 项未通过，0 项需要注意$/m);
    assert.doesNotMatch(run.stdout, new RegExp(KEY));
  });

  // Codex itself asked about the home: applied for it, with the image skill, then without.
  test('with the pinned real Codex CLI', { skip: !existsSync(CODEX) && 'the Codex CLI is not installed (make codex-cli)' }, async (t) => {
    const w = await world(t);
    w.env.CODEX_BIN = CODEX;
    await apply(w, service.base);
    const codexLinks = ['codexModels', 'codexSkill', 'codexWarnings', 'codexCredentials'];
    const healthy = await doctor(w.env);
    assert.deepEqual(levelsOf(healthy, codexLinks), ['ok', 'ok', 'ok', 'ok'], JSON.stringify(healthy.findings, null, 1));
    assert.deepEqual(healthy.failed, []);
    assert.match(healthy.by.codexCli.detail, /codex-cli \d+\.\d+\.\d+/);
    assert.match(healthy.by.state.detail, /未写入 preferred_auth_method、features\.skills：本机的 Codex（cli \d+\.\d+\.\d+）不读取这些设置/);

    await rm(path.join(w.home, 'skills/gpt-image2'), { recursive: true });
    const noSkill = await doctor(w.env);
    assert.deepEqual(noSkill.failed, ['codexSkill', 'imageSkill']);
    assert.equal(noSkill.by.codexSkill.fix, '执行 ostrel config install 按备份重新写入');

    const absent = await doctor({ ...w.env, CODEX_BIN: path.join(w.root, 'no-codex'), PATH: '/usr/bin:/bin' });
    assert.deepEqual(levelsOf(absent, codexLinks), ['skipped', 'skipped', 'skipped', 'skipped']);
  });
});

describe('ostrel usage', { skip: !OSTREL && 'OSTREL_BIN does not name a built ostrel' }, () => {
  let service;
  before(async () => { service = await startDevService(); });
  after(() => service?.stop());
  const scenario = (patch) => fetch(`${service.base}/__dev/scenario`, { method: 'POST', body: JSON.stringify(patch) });

  test('the key from OSTREL_API_KEY: plan, used of quota, remaining and percent', async (t) => {
    const w = await world(t);
    await fetch(`${service.base}/__dev/reset`, { method: 'POST' });
    await scenario({ usage: { balance: 725000, periodUsed: 4275000, periodQuota: 5000000 } });
    const env = { ...w.env, OSTREL_API_KEY: KEY };
    const text = await runOstrel(['usage', '--api-base', service.base], env);
    assert.equal(text.code, 0, text.stderr);
    assert.match(text.stdout, /^套餐: .+$/m);
    assert.match(text.stdout, /^本周已用: 4\.3M \/ 5M$/m);
    assert.match(text.stdout, /^剩余: 725K（15%）$/m);
    const json = await runOstrel(['usage', '--api-base', service.base, '--json'], env);
    const answer = JSON.parse(json.stdout);
    assert.deepEqual([answer.remaining, answer.quota, answer.percent, answer.displayPercent, answer.state],
      [725000, 5000000, 15, '15%', 'low']);
  });

  test('the key the app stored after sign-in', async (t) => {
    const w = await world(t);
    await fetch(`${service.base}/__dev/reset`, { method: 'POST' });
    const folder = path.join(w.env.XDG_DATA_HOME, 'com.ostrel.desktop');
    await mkdir(folder, { recursive: true });
    await writeFile(path.join(folder, 'ostrel.json'), JSON.stringify({ apiKey: KEY }));
    const run = await runOstrel(['usage', '--api-base', service.base, '--json'], w.env);
    assert.equal(run.code, 0, run.stderr);
    assert.equal(typeof JSON.parse(run.stdout).percent, 'number');
  });

  test('a flag without its value, or a word it does not know, is a usage error', async (t) => {
    const w = await world(t);
    for (const [args, message] of [
      [['usage', '--api-base'], '--api-base 需要一个值\n'],
      [['usage', '--jsn'], '无法识别的参数: --jsn\n'],
      [['doctor', 'now'], '无法识别的参数: now\n'],
    ]) {
      const run = await runOstrel(args, w.env);
      assert.deepEqual([run.code, run.stderr, run.stdout], [2, message, ''], args.join(' '));
    }
  });

  test('no key: a message to sign in', async (t) => {
    const w = await world(t);
    const run = await runOstrel(['usage', '--api-base', service.base], w.env);
    assert.equal(run.code, 1);
    assert.match(run.stderr, /请先在 Ostrel 中登录，或设置 OSTREL_API_KEY/);
    assert.equal(run.stdout, '');
  });

  test('the service\'s message on failure', async (t) => {
    const w = await world(t);
    const env = { ...w.env, OSTREL_API_KEY: KEY };
    await scenario({ fail: { usage: { status: 503, body: { error: '服务维护中' } } } });
    t.after(() => scenario({ fail: { usage: null } }));
    const run = await runOstrel(['usage', '--api-base', service.base], env);
    assert.equal(run.code, 1);
    assert.equal(run.stderr, '服务维护中\n');
    const unknown = await runOstrel(['usage', '--api-base', service.base], { ...env, OSTREL_API_KEY: 'sk-unknown' });
    assert.equal(unknown.code, 1);
    assert.notEqual(unknown.stderr.trim(), '');
  });
});
