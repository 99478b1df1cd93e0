// A write the person starts (Save, Confirm, Pay): the result cache's
// mutation, so a lost session returns the page to the sign-in screen like
// every other write, with its busy mark set in the very event that starts
// it, so a second press or a Cancel in the same moment already finds it
// busy.
import { useMutation, type DefaultError, type MutateOptions, type UseMutationOptions } from "@tanstack/react-query";
import { useState } from "react";

export function useSubmit<TData = unknown, TVariables = void>(options: UseMutationOptions<TData, DefaultError, TVariables>) {
  const [started, setStarted] = useState(false);
  const mutation = useMutation<TData, DefaultError, TVariables>({
    ...options,
    onSettled: (...settled) => {
      setStarted(false);
      return options.onSettled?.(...settled);
    },
  });
  return {
    ...mutation,
    isPending: started || mutation.isPending,
    mutate: (variables: TVariables, callbacks?: MutateOptions<TData, DefaultError, TVariables>) => {
      setStarted(true);
      mutation.mutate(variables, callbacks);
    },
  };
}
