// The console's UI kit: styled controls over the component kit, and two state helpers.
export { Badge, badgeVariants, type BadgeProps, type BadgeVariant } from './Badge';
export { Button, buttonClass, buttonVariants, type ButtonProps, type ButtonSize, type ButtonVariant } from './Button';
export { createDisclosure, type Disclosure } from './createDisclosure';
export { createSortable, type SortableHandle } from './createSortable';
export {
  Dialog,
  DialogClose,
  DialogCloseButton,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogTitle,
  type DialogContentProps,
  type DialogProps,
} from './Dialog';
export { Input, inputVariants, type InputForm, type InputProps, type InputSize } from './Input';
export { Kbd, kbdVariants, type KbdProps, type KbdSize } from './Kbd';
export { Popover, PopoverContent, PopoverTrigger, type PopoverContentProps, type PopoverProps } from './Popover';
export {
  Select,
  SelectOption,
  SelectPlaceholder,
  selectTriggerVariants,
  type SelectOptionRecord,
  type SelectProps,
  type SelectSize,
  type SelectVariant,
} from './Select';
export { Separator, type SeparatorProps } from './Separator';
export { Slider, type SliderProps } from './Slider';
export { Spinner } from './Spinner';
export { Switch, type SwitchProps } from './Switch';
export { backgroundClasses, variantTable, type VariantTable } from './variants';
