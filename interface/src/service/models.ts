import { textMember } from './errors';
import { isObject, request, withKey } from './request';

/** One model as `apply_codex_config` takes it. */
export interface CatalogModel {
  slug: string;
  displayName: string;
  description?: string;
  modality?: string;
  sortOrder: number;
}

const TEXT_FIELDS = ['slug', 'displayName', 'description', 'modality'] as const;

function trimmed(entry: Record<string, unknown>, key: string): string {
  const value = entry[key];
  return typeof value === 'string' ? value.trim() : '';
}

/**
 * Cleans the service's model list for the catalog: trims the texts, drops entries without a slug
 * and repeated slugs (the first wins), and sorts by `sortOrder`, falling back to the position in
 * the reply. A list or member of the wrong type fails the whole list.
 */
export function cleanModelList(data: unknown): CatalogModel[] {
  if (data == null) return [];
  if (!Array.isArray(data)) throw new Error('模型列表格式不正确');
  data.forEach((entry, index) => {
    if (!isObject(entry)) return;
    for (const key of TEXT_FIELDS) {
      const value = entry[key];
      if (value != null && typeof value !== 'string') {
        throw new Error(`模型列表格式不正确：第 ${index + 1} 项的 ${key} 不是文本`);
      }
    }
  });

  const seen = new Set<string>();
  const models: CatalogModel[] = [];
  data.forEach((entry, index) => {
    if (!isObject(entry)) return;
    const slug = trimmed(entry, 'slug');
    if (slug === '' || seen.has(slug)) return;
    seen.add(slug);
    const model: CatalogModel = {
      slug,
      displayName: trimmed(entry, 'displayName') || slug,
      sortOrder: typeof entry.sortOrder === 'number' ? entry.sortOrder : index,
    };
    const description = trimmed(entry, 'description');
    if (description) model.description = description;
    const modality = trimmed(entry, 'modality');
    if (modality) model.modality = modality;
    models.push(model);
  });
  // Array.prototype.sort is stable: equal orders keep the reply's order.
  return models.sort((a, b) => a.sortOrder - b.sortOrder);
}

export async function fetchModelList(key: string): Promise<CatalogModel[]> {
  const reply = await request('/api/codex/desktop/models', { headers: withKey(key) });
  if (!reply.ok) throw new Error(textMember(reply.body, 'error') ?? '模型列表加载失败');
  return cleanModelList(reply.body.data);
}
