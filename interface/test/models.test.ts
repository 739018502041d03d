import { beforeEach, describe, expect, it } from 'vitest';
import { fetchModelList } from '../src/service/models';
import { installFakeBridge, installFakeService, type FakeService } from './fakes';

const PATH = 'GET /api/codex/desktop/models';
let service: FakeService;

beforeEach(() => {
  installFakeBridge();
  service = installFakeService();
});

describe('fetchModelList', () => {
  it('sends the key to the models path', async () => {
    service.on(PATH, { json: { data: [] } });
    await fetchModelList('k-1');
    expect(service.requests[0]).toMatchObject({ path: '/api/codex/desktop/models', headers: { 'x-api-key': 'k-1' } });
  });

  it.each([
    ['absent data is an empty list', {}, []],
    ['null data is an empty list', { data: null }, []],
    [
      'trims texts, drops empty ones, and shows the slug for an empty display name',
      { data: [{ slug: '  gpt-a ', displayName: '  ', description: ' Fast ', modality: ' multimodal ' }] },
      [{ slug: 'gpt-a', displayName: 'gpt-a', description: 'Fast', modality: 'multimodal', sortOrder: 0 }],
    ],
    [
      'skips entries without a slug, keeps the first of a repeated slug, positions count skipped entries',
      {
        data: [
          { slug: '' },
          { displayName: 'no slug' },
          { slug: 'b', displayName: 'B1' },
          { slug: ' b ', displayName: 'B2' },
          { slug: 'c' },
        ],
      },
      [
        { slug: 'b', displayName: 'B1', sortOrder: 2 },
        { slug: 'c', displayName: 'c', sortOrder: 4 },
      ],
    ],
    [
      'sorts by sortOrder, stable, with positions for missing orders',
      {
        data: [
          { slug: 'p0' },
          { slug: 'late', sortOrder: 10 },
          { slug: 'first', sortOrder: -1 },
          { slug: 'tie', sortOrder: 0 },
          { slug: 'frac', sortOrder: 1.5 },
          { slug: 'text-order', sortOrder: '3' },
        ],
      },
      [
        { slug: 'first', displayName: 'first', sortOrder: -1 },
        { slug: 'p0', displayName: 'p0', sortOrder: 0 },
        { slug: 'tie', displayName: 'tie', sortOrder: 0 },
        { slug: 'frac', displayName: 'frac', sortOrder: 1.5 },
        { slug: 'text-order', displayName: 'text-order', sortOrder: 5 },
        { slug: 'late', displayName: 'late', sortOrder: 10 },
      ],
    ],
  ])('%s', async (_name, body, models) => {
    service.on(PATH, { json: body });
    expect(await fetchModelList('k')).toEqual(models);
  });

  it.each([
    ['data that is not a list', { data: { slug: 'a' } }, '模型列表格式不正确'],
    ['a slug that is not text', { data: [{ slug: 5 }] }, '模型列表格式不正确：第 1 项的 slug 不是文本'],
    ['a display name that is not text', { data: [{ slug: 'a' }, { slug: 'b', displayName: 1 }] }, '模型列表格式不正确：第 2 项的 displayName 不是文本'],
    ['a description that is not text', { data: [{ slug: 'a', description: {} }] }, '模型列表格式不正确：第 1 项的 description 不是文本'],
    ['a modality that is not text', { data: [{ slug: 'a', modality: ['x'] }] }, '模型列表格式不正确：第 1 项的 modality 不是文本'],
  ])('fails the whole list for %s', async (_name, body, message) => {
    service.on(PATH, { json: body });
    await expect(fetchModelList('k')).rejects.toThrow(message);
  });

  it.each([
    ['the reply error', { status: 401, json: { error: '密钥无效' } }, '密钥无效'],
    ['the fixed text without one', { status: 500, json: {} }, '模型列表加载失败'],
  ])('fails a non-success status with %s', async (_name, answer, message) => {
    service.on(PATH, answer);
    await expect(fetchModelList('k')).rejects.toThrow(message);
  });

  it('fails a body that is not JSON with the parser message after a lead-in', async () => {
    service.on(PATH, { text: '<html>' });
    await expect(fetchModelList('k')).rejects.toThrow(/^服务返回了无法识别的内容：.*JSON/);
  });
});
