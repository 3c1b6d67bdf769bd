// Class-variant tables: a base class list plus one class list per value of each variant input.
import { cn } from '../cn';

type VariantSpec = Record<string, Record<string, string>>;

export type VariantChoice<V extends VariantSpec> = { [K in keyof V]?: keyof V[K] };

export interface VariantTable<V extends VariantSpec> {
  (choice?: VariantChoice<V>, ...extra: Array<string | undefined | false>): string;
  base: string;
  variants: V;
  defaults: { [K in keyof V]: keyof V[K] };
  /** The class list of one variant input for a choice, its default when the choice is absent or unknown. */
  pick<K extends keyof V>(input: K, value: keyof V[K] | undefined): string;
}

export function variantTable<V extends VariantSpec>(table: {
  base: string;
  variants: V;
  defaults: { [K in keyof V]: keyof V[K] };
}): VariantTable<V> {
  const pick = <K extends keyof V>(input: K, value: keyof V[K] | undefined): string => {
    const lists = table.variants[input];
    return (value !== undefined && Object.prototype.hasOwnProperty.call(lists, value) ? lists[value as string] : lists[table.defaults[input] as string]) ?? '';
  };
  const build = (choice: VariantChoice<V> = {}, ...extra: Array<string | undefined | false>) =>
    cn(table.base, ...Object.keys(table.variants).map((input) => pick(input, choice[input])), ...extra);
  return Object.assign(build, { base: table.base, variants: table.variants, defaults: table.defaults, pick });
}

/** The background utilities of a class list (any state prefix), e.g. "bg-primary hover:bg-primary/90". */
export function backgroundClasses(list: string): string {
  return list
    .split(/\s+/)
    .filter((name) => /(^|:)!?bg-/.test(name))
    .join(' ');
}
