// The UI-wide stores: the signed-in user, the e-mail last typed on a public
// page, and the macro categories with the time they were fetched.
import { MacroService } from "@/api/services";
import type { MacroCategoryDto, UserDto } from "@/api/models";
import { createStore } from "@/lib/store";

export const userStore = createStore<UserDto | null>(null);
export const keyedInEmailStore = createStore<string>("");

export const CATEGORY_CACHE_MS = 60 * 60 * 1000;

interface CategoryCache {
  categories: MacroCategoryDto[];
  fetchedAt: number;
}
let categoryCache: CategoryCache | null = null;

// A list younger than one hour is reused; a failed fetch caches nothing.
export async function loadCategories(now: () => number = Date.now): Promise<MacroCategoryDto[]> {
  if (categoryCache && now() - categoryCache.fetchedAt < CATEGORY_CACHE_MS) return categoryCache.categories;
  const categories = (await MacroService.ListMacroCategories()) ?? [];
  categoryCache = { categories, fetchedAt: now() };
  return categories;
}

export function forgetCategories(): void {
  categoryCache = null;
}
